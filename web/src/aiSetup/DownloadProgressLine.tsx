// How far a tool install's download has come: a bar when the size is known, and the megabytes so far.
import { formatNumber } from "@/i18n/format";
import { translate } from "@/i18n/translate";
import type { DownloadProgress } from "@/shell/store/appState";

const megabytes = (bytes: number) => formatNumber(Math.round(bytes / 100_000) / 10);

export function DownloadProgressLine({ tool, progress }: { tool: "claude" | "codex"; progress: DownloadProgress }) {
  const share = progress.total ? Math.min(1, progress.received / progress.total) : null;
  const received = megabytes(progress.received);
  return (
    <div className="flex flex-col gap-1" style={{ fontSize: 12 }} data-testid={`cli-download-${tool}`}>
      {share !== null && (
        <div
          role="progressbar"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={Math.round(share * 100)}
          className="h-1.5 w-full overflow-hidden rounded bg-muted"
        >
          <div className="h-full bg-primary" style={{ width: `${share * 100}%` }} />
        </div>
      )}
      <span className="text-muted-foreground">
        {progress.total
          ? translate("ダウンロード中… {received} / {total} MB", { received, total: megabytes(progress.total) })
          : translate("ダウンロード中… {received} MB", { received })}
      </span>
    </div>
  );
}
