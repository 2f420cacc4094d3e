// The release notes built into the page: one Markdown-like text per version and locale, shown in the
// settings' release history and in the what's-new banner after an update.
import type { Locale } from "@/i18n/locale";
import { compareVersions } from "./versions";

export interface ReleaseNote {
  version: string;
  notes: string;
}

/** A note's name: the version, optionally a locale, and ".md"; a name without a locale is the Japanese note. */
const noteName = /^(?:.*\/)?(\d+\.\d+\.\d+(?:-[0-9A-Za-z.]+)?)(?:\.(ko|zh-TW))?\.md$/;

/** The version and locale a file name stands for, or null for any other file. */
export function parseNoteName(name: string): { version: string; locale: Locale } | null {
  const match = noteName.exec(name);
  if (!match) return null;
  return { version: match[1], locale: (match[2] as Locale | undefined) ?? "ja" };
}

/** Texts by file name, as the build embeds them. */
export type NoteFiles = Record<string, string>;

/**
 * The notes for a locale, newest first: every version that has a Japanese note, in the locale's words
 * where it has them and in Japanese otherwise.
 */
export function releaseNotesFor(files: NoteFiles, locale: Locale): ReleaseNote[] {
  const japanese = new Map<string, string>();
  const local = new Map<string, string>();
  for (const [name, text] of Object.entries(files)) {
    const parsed = parseNoteName(name);
    if (!parsed) continue;
    if (parsed.locale === "ja") japanese.set(parsed.version, text.trim());
    else if (parsed.locale === locale) local.set(parsed.version, text.trim());
  }
  return [...japanese]
    .map(([version, text]) => {
      const translated = local.get(version);
      return { version, notes: translated ? translated : text };
    })
    .sort((a, b) => compareVersions(b.version, a.version));
}

export interface NoteBody {
  lead: string[];
  items: string[];
}

const listItem = /^[-*]\s+/;

/** Lead paragraphs and list items of a note; blank lines are dropped. */
export function parseNoteBody(text: string): NoteBody {
  const body: NoteBody = { lead: [], items: [] };
  for (const raw of text.split(/\r?\n/)) {
    const line = raw.trim();
    if (line === "") continue;
    if (listItem.test(line)) body.items.push(line.replace(listItem, ""));
    else body.lead.push(line);
  }
  return body;
}
