import { parseNoteBody } from "./releaseNotes";

/** A release note: its lead paragraphs, then its items as a list. */
export function NoteBodyView({ notes }: { notes: string }) {
  const body = parseNoteBody(notes);
  return (
    <div data-testid="release-note-body" style={{ fontSize: 12, lineHeight: 1.7 }}>
      {body.lead.map((line, index) => (
        <p key={index} className="m-0">
          {line}
        </p>
      ))}
      {body.items.length > 0 && (
        <ul className="m-0" style={{ paddingLeft: 20, listStyle: "disc" }}>
          {body.items.map((item, index) => (
            <li key={index}>{item}</li>
          ))}
        </ul>
      )}
    </div>
  );
}
