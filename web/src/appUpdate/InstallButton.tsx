import { Button } from "@/kit";
import type { UpdateState } from "@/shell/store/appState";
import { useUpdateText } from "./updateTexts";

/** The install button of the banner and the card: its label follows the download. */
export function InstallButton({ state, testId, onInstall }: { state: UpdateState; testId: string; onInstall(): void }) {
  const text = useUpdateText();
  let label = text("updateInstall");
  if (state.installing) {
    label =
      state.progress === null
        ? text("updateDownloading")
        : text("updateDownloadingProgress", { percent: String(Math.round(state.progress * 100)) });
  }
  return (
    <Button size="sm" data-testid={testId} disabled={state.installing || state.checking} onClick={onInstall}>
      {label}
    </Button>
  );
}
