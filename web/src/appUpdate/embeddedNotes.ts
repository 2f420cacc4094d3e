import type { NoteFiles } from "./releaseNotes";

/** Every release note of web/release-notes, embedded by the build as text. */
export const embeddedNoteFiles: NoteFiles = import.meta.glob<string>("/release-notes/*.md", {
  query: "?raw",
  import: "default",
  eager: true,
});
