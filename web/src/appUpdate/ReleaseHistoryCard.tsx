import { translate } from "@/i18n/translate";
import { SettingsCard } from "@/kit";
import { useAppState } from "@/shell/store/appStore";
import { NoteBodyView } from "./NoteBodyView";
import { releaseNotes } from "./appUpdate";

/** Every version's note in the learner's language, the running version's opened. */
export function ReleaseHistoryCard() {
  const { appUpdate, locale } = useAppState();
  const notes = releaseNotes(locale);
  const running = appUpdate.version;
  const opened = notes.some((note) => note.version === running) ? running : (notes[0]?.version ?? null);
  return (
    <SettingsCard testId="release-history-card" title={translate("更新の履歴")}>
      {notes.length === 0 ? (
        <p className="m-0 text-muted-foreground">{translate("まだありません。")}</p>
      ) : (
        <div className="flex flex-col gap-1">
          {notes.map((note) => (
            <details
              key={note.version}
              data-testid="release-history-item"
              data-version={note.version}
              open={note.version === opened}
            >
              <summary className="cursor-pointer" style={{ fontSize: 13 }}>
                <strong>{note.version}</strong>
                {note.version === running && (
                  <span
                    className="text-muted-foreground"
                    style={{ marginLeft: 8 }}
                    data-testid="release-history-current"
                  >
                    {translate("いまの版")}
                  </span>
                )}
              </summary>
              <div style={{ padding: "4px 0 8px 16px" }}>
                <NoteBodyView notes={note.notes} />
              </div>
            </details>
          ))}
        </div>
      )}
    </SettingsCard>
  );
}
