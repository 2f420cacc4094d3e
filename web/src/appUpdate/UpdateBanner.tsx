import { cn } from "@/kit";
import { useAppState } from "@/shell/store/appStore";
import { InstallButton } from "./InstallButton";
import { RestartNotice } from "./RestartNotice";
import { learnerFailureText } from "./failure";
import { updateController } from "./appUpdate";
import { updateOffered } from "./updateController";
import { useUpdateText } from "./updateTexts";

/** Above every screen while a new version can be installed, or is installed and waits for the restart. */
export function UpdateBanner() {
  const { appUpdate: state } = useAppState();
  const text = useUpdateText();
  const waitsForRestart = state.installed && !state.installing;
  if (!updateOffered(state) && !waitsForRestart) return null;
  return (
    <div
      role="status"
      className={cn("vu-update-banner", waitsForRestart && "done")}
      style={{ marginBottom: "1rem" }}
      data-testid="update-banner"
    >
      {waitsForRestart ? (
        <RestartNotice
          state={state}
          testId="update-banner-restart"
          onRestart={() => void updateController.relaunch()}
        />
      ) : (
        <>
          <span className="vu-update-banner-text">
            {text("updateAvailable", { version: state.available?.version ?? "" })}
            {state.error?.kind === "install" && (
              <span className="vu-update-error">
                {" "}
                {text("updateFailed", { detail: learnerFailureText(state.error) })}
              </span>
            )}
          </span>
          <InstallButton
            state={state}
            testId="update-banner-install"
            onInstall={() => void updateController.install()}
          />
        </>
      )}
    </div>
  );
}
