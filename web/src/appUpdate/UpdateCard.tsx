import { formatDateTime } from "@/i18n/format";
import { translate } from "@/i18n/translate";
import { Button, SettingsCard } from "@/kit";
import { useAppState } from "@/shell/store/appStore";
import type { UpdateState } from "@/shell/store/appState";
import { InstallButton } from "./InstallButton";
import { RestartNotice } from "./RestartNotice";
import { learnerFailureText } from "./failure";
import { updateController } from "./appUpdate";
import { updateOffered } from "./updateController";
import { useUpdateText } from "./updateTexts";

function CardBody({ state }: { state: UpdateState }) {
  const text = useUpdateText();
  if (state.mode === "none") {
    return (
      <p className="m-0 text-muted-foreground" data-testid="app-update-unsupported">
        {text("updateUnsupported")}
      </p>
    );
  }
  const waitsForRestart = state.installed && !state.installing;
  return (
    <>
      <p className="m-0">
        {text("updateCurrent")} <strong data-testid="app-update-version">{state.version ?? "—"}</strong>
      </p>
      {updateOffered(state) && (
        <div className="vu-app-update-available" data-testid="app-update-available">
          <p className="m-0">{text("updateAvailable", { version: state.available?.version ?? "" })}</p>
          {state.available?.notes && <p className="vu-app-update-notes m-0">{state.available.notes}</p>}
          <div>
            <InstallButton
              state={state}
              testId="app-update-install"
              onInstall={() => void updateController.install()}
            />
          </div>
        </div>
      )}
      {waitsForRestart && (
        <div className="flex items-center gap-2" data-testid="app-update-installed">
          <RestartNotice state={state} testId="app-update-restart" onRestart={() => void updateController.relaunch()} />
        </div>
      )}
      {!updateOffered(state) && !state.installed && (
        <div className="flex items-center gap-3">
          <p className="m-0" data-testid="app-update-latest">
            {state.lastCheckedAt === null
              ? text("updateLatest")
              : text("updateLatestChecked", { at: formatDateTime(state.lastCheckedAt) })}
          </p>
          <Button
            variant="outline"
            size="sm"
            data-testid="app-update-check"
            disabled={state.checking || state.installing}
            onClick={() => void updateController.check(true)}
          >
            {state.checking ? text("updateChecking") : text("updateCheck")}
          </Button>
        </div>
      )}
      {(state.error?.kind === "check" || state.error?.kind === "install") && (
        <p className="vu-update-error" data-testid="app-update-error">
          {state.error.kind === "check"
            ? text("updateCheckFailed", { detail: learnerFailureText(state.error) })
            : text("updateFailed", { detail: learnerFailureText(state.error) })}
        </p>
      )}
    </>
  );
}

/** The about section's card: the running version, the update on offer, and a check on demand. */
export function UpdateCard() {
  const { appUpdate } = useAppState();
  return (
    <SettingsCard testId="app-update-settings" title={translate("アプリの更新")}>
      <div className="vu-app-update" data-testid="app-update-card">
        <CardBody state={appUpdate} />
      </div>
    </SettingsCard>
  );
}
