import { DownloadProgressLine } from "@/aiSetup/DownloadProgressLine";
import { translate } from "@/i18n/translate";
import { Wordmark } from "@/kit/brand/wordmark";
import { Button } from "@/kit/primitives/button";
import type { DownloadProgress } from "@/shell/store/appState";

export interface ToolDownload {
  tool: "claude" | "codex";
  progress: DownloadProgress;
}

interface SetupScreenProps {
  error: string | null;
  onRetry: () => void;
  /** The downloads of the tool installs that are running. */
  downloads?: ToolDownload[];
}

const toolNames = { claude: "Claude", codex: "ChatGPT" } as const;

/** Shown while the start-up prepares the AI tools, and with its failure; it stands outside the kit providers. */
export function SetupScreen({ error, onRetry, downloads = [] }: SetupScreenProps) {
  return (
    <div
      data-testid="setup-screen"
      className="flex min-h-screen flex-col items-center justify-center text-center"
      style={{ gap: "0.75rem", padding: "2rem" }}
    >
      <Wordmark fontSize={26} />
      {error === null ? (
        <>
          <p data-testid="setup-loading" className="m-0 max-w-[420px] text-[13px] opacity-70">
            {translate("セットアップ中… AI との連携を準備しています（初回のみ時間がかかります）。")}
          </p>
          {downloads.map(({ tool, progress }) => (
            <div key={tool} className="flex w-full max-w-[320px] flex-col gap-1 text-left">
              <span style={{ fontSize: 12 }}>{toolNames[tool]}</span>
              <DownloadProgressLine tool={tool} progress={progress} />
            </div>
          ))}
        </>
      ) : (
        <>
          <p
            data-testid="setup-error"
            className="m-0 max-w-[420px] text-[13px]"
            style={{ color: "var(--color-thread-text)" }}
          >
            {"⚠ "}
            {error}
          </p>
          <Button data-testid="setup-retry" onClick={onRetry}>
            {translate("再試行")}
          </Button>
        </>
      )}
    </div>
  );
}
