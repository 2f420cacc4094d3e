import { translate } from "@/i18n/translate";
import { Button } from "@/kit";
import type { UpdateState } from "@/shell/store/appState";
import { learnerFailureText } from "./failure";

/** After the install: the new version is in place and only the restart is left. */
export function RestartNotice({ state, testId, onRestart }: { state: UpdateState; testId: string; onRestart(): void }) {
  const restartError = state.error?.kind === "restart" ? state.error : null;
  return (
    <>
      <span className="vu-update-banner-text">
        {translate("新しい版 {version} を入れました。再起動すると使えます。", {
          version: state.available?.version ?? "",
        })}
        {restartError && (
          <span className="vu-update-error" data-testid={`${testId}-error`}>
            {" "}
            {translate("再起動できませんでした: {detail}", { detail: learnerFailureText(restartError) })}
          </span>
        )}
      </span>
      <Button size="sm" data-testid={testId} onClick={onRestart}>
        {translate("再起動")}
      </Button>
    </>
  );
}
