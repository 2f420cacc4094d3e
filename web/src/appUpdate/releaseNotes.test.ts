import { describe, expect, test } from "vitest";
import { embeddedNoteFiles } from "./embeddedNotes";
import { parseNoteBody, parseNoteName, releaseNotesFor } from "./releaseNotes";
import { compareVersions } from "./versions";

describe("note names", () => {
  test.each([
    ["0.2.19.md", { version: "0.2.19", locale: "ja" }],
    ["/release-notes/0.2.3.ko.md", { version: "0.2.3", locale: "ko" }],
    ["notes/1.0.0-beta.2.zh-TW.md", { version: "1.0.0-beta.2", locale: "zh-TW" }],
    ["0.2.md", null],
    ["0.2.1.fr.md", null],
    ["0.2.1.md.bak", null],
    ["v0.2.1.md", null],
    ["README.md", null],
  ])("%s", (name, expected) => {
    expect(parseNoteName(name)).toEqual(expected);
  });
});

describe("notes for a locale", () => {
  const files = {
    "/release-notes/0.2.9.md": "九",
    "/release-notes/0.2.10.md": "  十\n",
    "/release-notes/0.2.10.ko.md": "십",
    "/release-notes/0.2.19.md": "十九",
    "/release-notes/0.2.19.ko.md": "   ",
    "/release-notes/0.2.20.ko.md": "이십",
    "/release-notes/0.2.19.zh-TW.md": "十九 (zh)",
    "/release-notes/notes.txt": "ignored",
  };

  test("Korean: its own text where there is one, Japanese otherwise, Korean-only versions left out, newest first", () => {
    expect(releaseNotesFor(files, "ko")).toEqual([
      { version: "0.2.19", notes: "十九" },
      { version: "0.2.10", notes: "십" },
      { version: "0.2.9", notes: "九" },
    ]);
  });

  test("Japanese ignores every translation", () => {
    expect(releaseNotesFor(files, "ja").map((note) => note.notes)).toEqual(["十九", "十", "九"]);
  });
});

test.each([
  ["0.2.10", "0.2.9", 1],
  ["v1.2.3", " 1.2.3 ", 0],
  ["1.2", "1.2.0", 0],
  ["1.2.x", "1.2.0", 0],
  ["1.0.0", "1.0.0-rc.1", 1],
  ["1.0.0-beta.10", "1.0.0-beta.9", 1],
  ["1.0.0-alpha", "1.0.0-beta", -1],
  ["0.9.99", "1.0.0", -1],
])("version %s against %s", (a, b, sign) => {
  expect(compareVersions(a, b)).toBe(sign);
});

test("note body: trimmed lines, list items after a marker and white space, everything else a lead paragraph", () => {
  const text = "  Lead one  \n\n-item with hyphen glued\n- first item\n*\tsecond item\n  *  third  \nLead two\n";
  expect(parseNoteBody(text)).toEqual({
    lead: ["Lead one", "-item with hyphen glued", "Lead two"],
    items: ["first item", "second item", "third"],
  });
});

test("the built-in notes: Japanese for 0.2.0 to 0.2.19, Korean and Chinese up to 0.2.18, each a lead and items", () => {
  const names = Object.keys(embeddedNoteFiles);
  expect(names).toHaveLength(58);
  const versions = Array.from({ length: 20 }, (_, minor) => `0.2.${minor}`);
  for (const locale of ["ja", "ko", "zh-TW"] as const) {
    const notes = releaseNotesFor(embeddedNoteFiles, locale);
    expect(notes.map((note) => note.version)).toEqual([...versions].reverse());
    for (const note of notes) {
      const body = parseNoteBody(note.notes);
      expect(body.lead.length, note.version).toBeGreaterThan(0);
      expect(body.items.length, note.version).toBeGreaterThan(0);
    }
  }
  const translated = names.map(parseNoteName).filter((name) => name !== null && name.locale !== "ja");
  expect(new Set(translated.map((name) => name?.version)).size).toBe(19);
  expect(translated.some((name) => name?.version === "0.2.19")).toBe(false);
});
