import { useState } from "react";
import { translate } from "@/i18n/translate";
import { Button } from "@/kit";
import { useAppState } from "@/shell/store/appStore";
import { NoteBodyView } from "./NoteBodyView";
import { closeWhatsNew, releaseNotes } from "./appUpdate";

/** Once after an update: what the new version brought, until the learner closes it. */
export function WhatsNewBanner() {
  const { whatsNewVersion, locale } = useAppState();
  const [open, setOpen] = useState(false);
  const note = whatsNewVersion === null ? undefined : releaseNotes(locale).find((n) => n.version === whatsNewVersion);
  if (!note) return null;
  return (
    <div
      role="status"
      className="rounded-md border border-border bg-muted"
      style={{ padding: "0.6rem 1rem", marginBottom: "1rem", fontSize: 12.5 }}
      data-testid="whats-new-banner"
    >
      <div className="flex items-center gap-2">
        <span className="flex-1">{translate("{v} に更新しました。", { v: note.version })}</span>
        <Button variant="outline" size="sm" data-testid="whats-new-toggle" onClick={() => setOpen(!open)}>
          {open ? translate("たたむ") : translate("新しくできたこと")}
        </Button>
        <Button variant="ghost" size="sm" data-testid="whats-new-close" onClick={() => void closeWhatsNew()}>
          {translate("閉じる")}
        </Button>
      </div>
      {open && (
        <div style={{ marginTop: "0.5rem" }}>
          <NoteBodyView notes={note.notes} />
        </div>
      )}
    </div>
  );
}
