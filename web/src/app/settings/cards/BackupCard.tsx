import { useState, type ChangeEvent } from "react";
import { formatDateTime, formatNumber } from "@/i18n/format";
import { translate } from "@/i18n/translate";
import { Button } from "@/kit";
import { failureText } from "@/shell/ipc/bridge";
import { SettingsCard } from "@/kit/settings/settings-card";
import { exportBackup } from "@/record/backup/exportBackup";
import { applyRestore, prepareRestore, type PreparedRestore } from "@/record/backup/restoreBackup";
import { revealInFolder } from "@/record/backup/revealInFolder";
import { desktopBackupMachine } from "@/app/settings/desktopBackupMachine";

export function BackupCard() {
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [savedPath, setSavedPath] = useState<string | null>(null);
  const [pending, setPending] = useState<PreparedRestore | null>(null);

  async function onExport() {
    setBusy(true);
    setError(null);
    setMessage(null);
    setPending(null);
    try {
      const result = await exportBackup(desktopBackupMachine);
      setSavedPath(result.path);
      const counts = { events: formatNumber(result.events), questions: formatNumber(result.questions) };
      setMessage(
        translate("書き出しました（学習記録 {events} 件・自分で作った問題 {questions} 問）。", counts) +
          (result.path ? "" : translate(" ファイル名: {fileName}", { fileName: result.fileName })),
      );
    } catch (failure) {
      setError(translate("書き出しに失敗しました: {message}", { message: failureText(failure) }));
    } finally {
      setBusy(false);
    }
  }

  async function onFileChosen(event: ChangeEvent<HTMLInputElement>) {
    const file = event.target.files?.[0];
    // Reset at once, so choosing the same file again works.
    event.target.value = "";
    if (!file) return;
    setBusy(true);
    setError(null);
    setMessage(null);
    setSavedPath(null);
    try {
      setPending(await prepareRestore(await file.text(), desktopBackupMachine));
    } catch (failure) {
      setPending(null);
      setError(translate(failureText(failure)));
    } finally {
      setBusy(false);
    }
  }

  async function onConfirm() {
    if (!pending) return;
    setBusy(true);
    setError(null);
    try {
      const added = await applyRestore(pending.backup, desktopBackupMachine);
      setMessage(
        translate("復元しました（学習記録 {events} 件・問題 {questions} 問を追加）。", {
          events: formatNumber(added.events),
          questions: formatNumber(added.questions),
        }),
      );
      setPending(null);
    } catch (failure) {
      setError(translate("復元に失敗しました: {message}", { message: failureText(failure) }));
    } finally {
      setBusy(false);
    }
  }

  return (
    <SettingsCard testId="backup-card" title={translate("バックアップ")}>
      <p className="m-0 text-muted-foreground" style={{ fontSize: 12, lineHeight: 1.6 }}>
        {translate("学習の記録・自分で作った問題・AI との会話・設定を 1 つのファイルに書き出します。")}
        {translate("パソコンの買い替えや再インストールのときに、新しいパソコンで復元できます。")}
        {translate(
          "ファイルはこのパソコンのダウンロードフォルダに保存されます（このファイル自体はサーバーに送りません）。",
        )}
      </p>
      <div className="flex flex-wrap items-center" style={{ gap: "0.6rem" }}>
        <Button data-testid="backup-export" disabled={busy} onClick={() => void onExport()}>
          {translate("バックアップを書き出す")}
        </Button>
        <label
          data-testid="backup-restore-label"
          style={{
            fontSize: 13,
            color: "var(--color-primary)",
            textDecoration: "underline",
            cursor: busy ? "default" : "pointer",
          }}
        >
          {translate("バックアップから復元…")}
          <input
            data-testid="backup-file"
            type="file"
            accept=".json,application/json"
            hidden
            disabled={busy}
            onChange={(event) => void onFileChosen(event)}
          />
        </label>
      </div>
      {pending && (
        <RestorePreview
          pending={pending}
          busy={busy}
          onConfirm={() => void onConfirm()}
          onCancel={() => setPending(null)}
        />
      )}
      {message && (
        <div data-testid="backup-message" style={{ fontSize: 12, color: "var(--color-success-text)" }}>
          {"✅ "}
          {message}
          {savedPath && (
            <>
              {" "}
              <span className="text-muted-foreground">{savedPath}</span>{" "}
              <Button
                size="sm"
                variant="outline"
                data-testid="backup-reveal"
                onClick={() => void revealInFolder(savedPath)}
              >
                {translate("保存先を開く")}
              </Button>
            </>
          )}
        </div>
      )}
      {error && (
        <div data-testid="backup-error" style={{ fontSize: 12, color: "var(--color-destructive)" }}>
          {error}
        </div>
      )}
    </SettingsCard>
  );
}

interface RestorePreviewProps {
  pending: PreparedRestore;
  busy: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}

function RestorePreview({ pending, busy, onConfirm, onCancel }: RestorePreviewProps) {
  const { summary, skippedEvents } = pending.plan;
  const nothingToAdd = summary.events + summary.questions + summary.files === 0;
  return (
    <div
      data-testid="backup-preview"
      style={{
        fontSize: 12,
        background: "var(--color-muted)",
        borderRadius: 8,
        padding: "0.6rem 0.7rem",
        lineHeight: 1.7,
      }}
    >
      <div>
        {translate("{createdAt} のバックアップです。この端末に無いものだけを追加します（今のデータは消えません）。", {
          createdAt: formatDateTime(pending.backup.createdAt),
        })}
      </div>
      <div>
        {translate("追加されるもの: 学習記録 {events} 件・問題 {questions} 問・学習ファイル {files} 件", {
          events: formatNumber(summary.events),
          questions: formatNumber(summary.questions),
          files: formatNumber(summary.files),
        })}
      </div>
      {skippedEvents > 0 && (
        <div data-testid="backup-skipped">
          {translate("日時や内容が読めない学習記録 {count} 件は追加しません。", { count: formatNumber(skippedEvents) })}
        </div>
      )}
      <div className="flex" style={{ gap: "0.5rem", marginTop: "0.4rem" }}>
        <Button size="sm" data-testid="backup-restore-confirm" disabled={busy} onClick={onConfirm}>
          {translate(nothingToAdd ? "設定だけ復元する" : "復元する")}
        </Button>
        <Button size="sm" variant="outline" data-testid="backup-restore-cancel" disabled={busy} onClick={onCancel}>
          {translate("やめる")}
        </Button>
      </div>
    </div>
  );
}
