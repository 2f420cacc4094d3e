// @vitest-environment node
// The placement test's model assumes independent answers, and the answer cues of the content
// report have to see a cue when there is one and find none in the built-in tables. All are checked
// here; the report itself only prints.
// eslint-disable-next-line no-restricted-imports -- the report's own module lives with the scripts, outside the page
import { cueFigures, cueItem, loadTables, placementOverlap } from "../../scripts/content/cues.mjs";

const LETTERS = ["A", "B", "C", "D"];

/** A four-option question whose key sits at `keyIndex`; option lengths follow `lengths`. */
function question(id: string, keyIndex: number, lengths = [10, 10, 10, 10]) {
  return {
    id,
    stem: "stem",
    choices: lengths.map((length, i) => ({ key: LETTERS[i], text: "x".repeat(length) })),
    answer: LETTERS[keyIndex],
    explanation: `正解は (${LETTERS[keyIndex]})。`,
  };
}

const figure = (items: ReturnType<typeof cueItem>[], name: string) => {
  const found = cueFigures(items, { rounds: 1000 }).find((candidate) => candidate.name === name);
  if (!found) throw new Error(`no figure ${name}`);
  return found;
};

describe("answer cues", () => {
  test("sets of three whose keys are always three different letters stand outside chance", () => {
    // Keys ABC, BCD, CDA, ... : every set different, letters and positions otherwise even.
    const cued = Array.from({ length: 60 }, (_, i) =>
      cueItem("t", question(`q${i}`, (Math.floor(i / 3) + (i % 3)) % 4), `set${Math.floor(i / 3)}`, (i % 3) + 1),
    );
    expect(figure(cued, "distinctSets")).toMatchObject({ value: 20, of: 20, inside: false });
    // The same sets with a repeated key in every other set fall back inside.
    const mixed = cued.map((item, i) =>
      Math.floor(i / 3) % 2 === 0 && i % 3 === 2 ? { ...item, keyIndex: cued[i - 1].keyIndex } : item,
    );
    expect(figure(mixed, "distinctSets").inside).toBe(true);
  });

  test("a key that is the uniquely longest option far more often than chance is marked, ties do not count", () => {
    const longest = Array.from({ length: 40 }, (_, i) =>
      cueItem(
        "t",
        question(
          `q${i}`,
          i % 4,
          [8, 8, 8, 8].map((n, j) => (j === i % 4 ? 20 : n)),
        ),
        `q${i}`,
        1,
      ),
    );
    expect(figure(longest, "longest")).toMatchObject({ value: 40, of: 40, inside: false });
    const tied = Array.from({ length: 40 }, (_, i) =>
      cueItem("t", question(`q${i}`, i % 4, [20, 20, 20, 20]), `q${i}`, 1),
    );
    expect(figure(tied, "longest").of).toBe(0);
  });

  test("a gloss on the key alone is counted, Japanese options weigh double for length", () => {
    const glossed = cueItem(
      "t",
      {
        ...question("g", 1),
        choices: [
          { key: "A", text: "図書館" },
          { key: "B", text: "（面会の）予約" },
          { key: "C", text: "銀行" },
          { key: "D", text: "appointment" },
        ],
      },
      "g",
      1,
    );
    expect(glossed).toMatchObject({ glossIndex: 1, longestIndex: 1 });
  });
});

describe("cues that single out one option", () => {
  const options = (...texts: string[]) => texts.map((text, i) => ({ key: LETTERS[i], text }));
  const pointers = (table: string, fields: Record<string, unknown>) =>
    cueItem(table, { id: "q", stem: "stem", answer: "A", ...fields } as Parameters<typeof cueItem>[1], "q", 1).pointers;

  test.each([
    [
      "the uniquely shortest option",
      "t",
      { choices: options("Yes", "At noon", "By train", "On Monday") },
      "shortest",
      0,
    ],
    ["no shortest one on a tie", "t", { choices: options("Yes", "No.", "By train", "On Monday") }, "shortest", -1],
    [
      "the one hedging option, not the month May",
      "t",
      { choices: options("It opens in May.", "It may open late.", "It is closed.", "It moved.") },
      "hedge",
      1,
    ],
    [
      "the one option with a figure, as digits or a word",
      "t",
      { choices: options("By truck", "In two days", "At the port", "From Osaka") },
      "number",
      1,
    ],
    [
      "the option sharing most words with the script",
      "listening part 3",
      {
        script: "W: The printer on the third floor is broken.\nM: Use the one in the lobby.",
        choices: options("A broken printer", "A late train", "A lost key", "A new desk"),
      },
      "overlap",
      0,
    ],
    [
      "the plain insertion sharing fewest words",
      "reading part 6",
      {
        part: 6,
        skill: "sentence-insert",
        stem: "The kitchen closes on Monday for new cabinets. ___1___\n---\nChoose the best option for blank ___1___.",
        choices: options(
          "However, the kitchen cabinets stay.",
          "Please take your food home.",
          "The new cabinets arrive Monday.",
          "For example, the kitchen closes.",
        ),
      },
      "insertion",
      1,
    ],
    [
      "the longest response without the question's words",
      "placement listening 3-choice",
      {
        script: "When does the next train leave?",
        choices: options("In about ten minutes.", "It's an express train.", "From Platform 2."),
      },
      "apart",
      0,
    ],
  ])("%s", (_, table, fields, cue, expected) => {
    expect(pointers(table, fields)[cue]).toBe(expected);
  });

  test("keys that repeat within sets too often or too rarely, or climb through them, stand outside chance", () => {
    const sets = (keyOf: (set: number, place: number) => number) =>
      Array.from({ length: 90 }, (_, i) =>
        cueItem("t", question(`q${i}`, keyOf(Math.floor(i / 3), i % 3)), `set${Math.floor(i / 3)}`, (i % 3) + 1),
      );
    expect(
      figure(
        sets((set) => set % 4),
        "repeats",
      ),
    ).toMatchObject({ value: 60, of: 60, inside: false });
    expect(
      figure(
        sets((set, place) => (set + place * 2) % 4),
        "repeats",
      ),
    ).toMatchObject({ value: 0, inside: false });
    expect(
      figure(
        sets((set, place) => place + (set % 2)),
        "drift",
      ).inside,
    ).toBe(false);
  });
});

describe("the built-in tables", () => {
  const { tables } = loadTables();

  test("give no cue a figure outside what chance gives", () => {
    const outside = [...tables].flatMap(([name, items]) =>
      cueFigures(items)
        .filter((found) => !found.inside)
        .map((found) => `${name}: ${found.label} ${found.value} (chance ${found.low} to ${found.high})`),
    );
    expect(outside).toEqual([]);
  });
});

describe("placement against the practice bank", () => {
  const overlap = placementOverlap(loadTables());

  test("no placement item repeats a practice sentence or a practice item reworded", () => {
    expect(overlap.shared).toEqual([]);
    expect(overlap.similar).toEqual([]);
  });

  test("each placement reading item reads its own passage", () => {
    expect(overlap.sharedPassages).toEqual([]);
  });
});
