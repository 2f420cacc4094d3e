// Checks the built-in tables as data: sizes, distributions, id rules, schemas and overlays.
// A table that has not been started yet (an empty file) is skipped; once started it must
// reach its full size.
import listeningSource from "./data/listening.json";
import placementSource from "./data/placement.json";
import readingPart5 from "./data/reading-part5.json";
import readingPart6 from "./data/reading-part6.json";
import readingPart7 from "./data/reading-part7.json";
import shadowingSource from "./data/shadowing.json";
import drillSource from "./data/speaking-drills.json";
import { ListeningQuestion, QuestionPool, ReadingQuestion, formatIssues } from "./schemas";
import { blueprintStep } from "./placementBlueprint";
import { builtInListening, builtInPlacement, placementAreas, type PlacementArea } from "./tables";

// The JSON tables as they stand, probed field by field before any schema has looked at them.
// eslint-disable-next-line @typescript-eslint/no-explicit-any
type Raw = Record<string, any>;

const listening = listeningSource as Raw[];
const placement = placementSource as Raw[];
const readingPools = [readingPart5, readingPart6, readingPart7] as Raw[];
const shadowing = shadowingSource as Raw[];
const drills = drillSource as Raw[];

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const JAPANESE = /[\u3040-\u30ff\u4e00-\u9fff]/;
const KANA = /[\u3040-\u30ff]/;
const HANGUL = /[\uac00-\ud7af]/;
const HAN = /[\u4e00-\u9fff]/;

function countBy<T>(items: T[], key: (item: T) => string | number): Record<string, number> {
  const counts: Record<string, number> = {};
  for (const item of items) counts[key(item)] = (counts[key(item)] ?? 0) + 1;
  return counts;
}

function schemaErrors(schema: typeof ListeningQuestion | typeof ReadingQuestion, records: readonly Raw[]): string[] {
  return records.flatMap((record) => {
    const result = schema.safeParse(record);
    return result.success ? [] : [`${record.id}: ${formatIssues(result.error)}`];
  });
}

/** Every overlay names exactly `fields`, in both locales, with values readable in that language. */
function overlayFaults(records: Raw[], fieldsOf: (record: Raw) => string[]): string[] {
  return records.flatMap((record) => {
    const faults: string[] = [];
    const expected = [...fieldsOf(record)].sort();
    for (const locale of ["ko", "zh-TW"]) {
      const overlay = record.i18n?.[locale];
      if (!overlay) {
        faults.push(`${record.id}: no ${locale} overlay`);
        continue;
      }
      if (JSON.stringify(Object.keys(overlay).sort()) !== JSON.stringify(expected)) {
        faults.push(`${record.id}: ${locale} overlays ${Object.keys(overlay)} instead of ${expected}`);
      }
      for (const [field, value] of Object.entries(overlay)) {
        const own = record[field];
        if (Array.isArray(own) && (!Array.isArray(value) || value.length !== own.length)) {
          faults.push(`${record.id}: ${locale} ${field} is not a list as long as the record's`);
        }
        if (typeof own === "string" && (typeof value !== "string" || value.trim() === "")) {
          faults.push(`${record.id}: ${locale} ${field} is blank`);
        }
      }
      const explanation = overlay.explanation;
      if (typeof explanation === "string") {
        if (locale === "ko" && !HANGUL.test(explanation)) faults.push(`${record.id}: ko explanation is not Korean`);
        if (locale === "zh-TW" && (!HAN.test(explanation) || KANA.test(explanation))) {
          faults.push(`${record.id}: zh-TW explanation is not Chinese`);
        }
      }
    }
    return faults;
  });
}

/** Keys A to D (A to C in exam part 2), and no key answers more than twice its fair share. */
function choiceFaults(records: Raw[]): string[] {
  return records.flatMap((record) => {
    const keys = record.choices.map((choice: Raw) => choice.key).join("");
    const expected = record.part === 2 ? "ABC" : "ABCD";
    const faults = keys === expected ? [] : [`${record.id}: keys ${keys}`];
    if (!JAPANESE.test(record.explanation ?? "")) faults.push(`${record.id}: explanation is not Japanese`);
    return faults;
  });
}

function expectBalancedKeys(records: Raw[]) {
  const byKey = countBy(records, (record) => record.answer);
  const fair = records.length / 4;
  for (const key of ["A", "B", "C", "D"]) {
    expect(byKey[key] ?? 0, `answers with key ${key}`).toBeGreaterThanOrEqual(fair * 0.6);
    expect(byKey[key] ?? 0, `answers with key ${key}`).toBeLessThanOrEqual(fair * 1.4);
  }
}

const listeningQuestions = listening.flatMap((group) => group.questions as Raw[]);
const readingQuestions = readingPools.flatMap((pool) => pool.questions as Raw[]);
const placementQuestions = placement.map((item) => item.question as Raw);
// The data files hold audio object paths; the schemas judge the records as the code exposes them.
const exposedListening = (await builtInListening()).flatMap((group) => group.questions);
const exposedPlacement = (await builtInPlacement()).map((item) => item.question);

describe("question ids", () => {
  test("are lower-case version-4 UUIDs, unique across the three question tables", () => {
    const ids = [...listeningQuestions, ...readingQuestions, ...placementQuestions].map((question) => question.id);
    expect(ids.filter((id) => !UUID_V4.test(id))).toEqual([]);
    expect(ids.filter((id, index) => ids.indexOf(id) !== index)).toEqual([]);
  });
});

describe.skipIf(listening.length === 0)("built-in listening", () => {
  const skillsOfPart: Record<number, string[]> = {
    3: ["detail", "next-action", "gist", "inference", "intent"],
    4: ["detail", "next-action", "gist", "inference"],
  };

  test("two groups, part 3 then part 4, of 60 questions of their part", () => {
    expect(listening.map((group) => group.part)).toEqual([3, 4]);
    for (const group of listening) {
      expect(group.questions).toHaveLength(60);
      expect(group.questions.every((question: Raw) => question.part === group.part)).toBe(true);
    }
  });

  test("every question passes the schema and has its fields, keys and Japanese explanation", () => {
    expect(schemaErrors(ListeningQuestion, exposedListening)).toEqual([]);
    expect(choiceFaults(listeningQuestions)).toEqual([]);
    for (const question of listeningQuestions) {
      expect(question.audioUrl, question.id).toBe(`audio/${question.id}.mp3`);
      expect(question.stem, question.id).toMatch(/\?$/);
    }
  });

  test.each([3, 4])("part %i: difficulty 1 to 4 fifteen each, skills as listed and all in use", (part) => {
    const questions = listening.find((group) => group.part === part)!.questions as Raw[];
    expect(countBy(questions, (question) => question.difficulty)).toEqual({ 1: 15, 2: 15, 3: 15, 4: 15 });
    expect(Object.keys(countBy(questions, (question) => question.skill)).sort()).toEqual(
      [...skillsOfPart[part]].sort(),
    );
  });

  test("part 3 scripts are speaker-labelled turns, one per line", () => {
    const unlabelled = listeningQuestions
      .filter((question) => question.part === 3)
      .filter((question) => !question.script.split("\n").every((line: string) => /^[A-Z]: \S/.test(line)));
    expect(unlabelled.map((question) => question.id)).toEqual([]);
  });

  test("questions of one set share their script and are numbered from 1", () => {
    const setIds = new Set(listeningQuestions.map((question) => question.setId).filter(Boolean));
    for (const setId of setIds) {
      const questions = listeningQuestions.filter((question) => question.setId === setId);
      expect(new Set(questions.map((question) => question.script)).size, setId).toBe(1);
      expect(
        questions.map((question) => question.setNo),
        setId,
      ).toEqual(questions.map((_, index) => index + 1));
    }
  });

  test("answer keys are balanced", () => expectBalancedKeys(listeningQuestions));

  test("overlays replace the explanation only", () => {
    expect(overlayFaults(listeningQuestions, () => ["explanation"])).toEqual([]);
  });
});

describe.skipIf(readingQuestions.length === 0)("built-in reading pools", () => {
  const skillsOfPart: Record<number, string[]> = {
    5: [
      "tense-voice",
      "preposition",
      "conjunction",
      "relative",
      "part-of-speech",
      "comparison",
      "verbal",
      "pronoun",
      "agreement",
      "vocab-verb",
      "vocab-noun-adj",
    ],
    6: ["connector", "tense-context", "vocab-context", "grammar", "sentence-insert"],
    7: ["gist", "detail", "not-true", "inference", "synonym", "intent", "sentence-position", "cross-reference"],
  };

  test("three pools of toeic-lr for parts 5, 6 and 7, 100 valid questions each, nothing used", () => {
    expect(readingPools.map((pool) => [pool.examId, pool.part, pool.questions.length, pool.usedIds.length])).toEqual([
      ["toeic-lr", 5, 100, 0],
      ["toeic-lr", 6, 100, 0],
      ["toeic-lr", 7, 100, 0],
    ]);
    const invalid = readingPools.filter((pool) => !QuestionPool.safeParse(pool).success).map((pool) => pool.part);
    expect(invalid).toEqual([]);
    expect(schemaErrors(ReadingQuestion, readingQuestions)).toEqual([]);
    expect(choiceFaults(readingQuestions)).toEqual([]);
  });

  test.each([5, 6, 7])("part %i: questions of the part, difficulty 25 each, skills of the part", (part) => {
    const questions = readingPools.find((pool) => pool.part === part)!.questions as Raw[];
    expect(questions.every((question) => question.part === part)).toBe(true);
    expect(countBy(questions, (question) => question.difficulty)).toEqual({ 1: 25, 2: 25, 3: 25, 4: 25 });
    expect(questions.filter((question) => !skillsOfPart[part].includes(question.skill)).map((q) => q.id)).toEqual([]);
  });

  test("part 6 stems number their blanks and part 7 stems put the question after a --- line", () => {
    const part6 = readingQuestions.filter((question) => question.part === 6);
    const part7 = readingQuestions.filter((question) => question.part === 7);
    expect(part6.filter((question) => !/___1___/.test(question.stem)).map((q) => q.id)).toEqual([]);
    expect(part7.filter((question) => !/\n---\n\S/.test(question.stem)).map((q) => q.id)).toEqual([]);
  });

  test("answer keys are balanced", () => expectBalancedKeys(readingQuestions));

  test("overlays replace the explanation only", () => {
    expect(overlayFaults(readingQuestions, () => ["explanation"])).toEqual([]);
  });
});

describe.skipIf(placement.length === 0)("placement items", () => {
  const bByStep = [-2.5, -1.8, -1.1, -0.3, 0.5, 1.3, 2.0];
  /** Point ids of an area and step with the number of items each, as the blueprint sets them. */
  function blueprint(area: PlacementArea, step: number): Record<string, number> {
    const entry = blueprintStep(area, step);
    if (!entry) throw new Error(`no blueprint for ${area} ${step}`);
    return Object.fromEntries(entry.points.map((point) => [point.id, point.items]));
  }

  /** Vocab items and the reading and listening items of steps 1 to 3 are written in Japanese. */
  const isJapaneseItem = (item: Raw) => item.area === "vocab" || (item.area !== "grammar" && item.step <= 3);

  test("196 items, 7 for each area and step, with b fixed by step", () => {
    expect(placement).toHaveLength(196);
    for (const area of placementAreas) {
      for (let step = 1; step <= 7; step++) {
        const cell = placement.filter((item) => item.area === area && item.step === step);
        expect(cell, `${area} ${step}`).toHaveLength(7);
        expect(
          cell.every((item) => item.b === bByStep[step - 1]),
          `${area} ${step}`,
        ).toBe(true);
      }
    }
  });

  test("each area and step follows its question form and its blueprint points", () => {
    for (const item of placement) {
      const question = item.question;
      const listeningStep = item.area === "listening" ? (item.step <= 3 ? "talk" : "response") : null;
      // Vocabulary items belong to no exam part and are stored in the form of part 5.
      const part = blueprintStep(item.area, item.step)?.examPart || 5;
      const label = `${item.area} ${item.step} ${question.id}`;
      expect(question.part, label).toBe(part);
      expect("difficulty" in question, label).toBe(false);
      if (listeningStep) {
        expect(question.script.trim(), label).not.toBe("");
        expect(question.audioUrl, label).toBe(`audio/${question.id}.mp3`);
      } else {
        expect(ReadingQuestion.safeParse(question).success, label).toBe(true);
        expect("script" in question || "audioUrl" in question, label).toBe(false);
      }
      if (item.area === "reading") expect(question.stem, label).toMatch(/\n---\n\S/);
    }
    const listeningItems = exposedPlacement.filter((question) => question.audioUrl !== undefined);
    expect(schemaErrors(ListeningQuestion, listeningItems)).toEqual([]);
    expect(schemaErrors(ReadingQuestion, exposedPlacement)).toEqual([]);
    expect(choiceFaults(placementQuestions)).toEqual([]);
    for (const area of placementAreas) {
      for (let step = 1; step <= 7; step++) {
        const cell = placement.filter((item) => item.area === area && item.step === step);
        expect(
          countBy(cell, (item) => item.question.skill),
          `${area} ${step}`,
        ).toEqual(blueprint(area, step));
      }
    }
  });

  test("Japanese items are written in Japanese and the others in English", () => {
    const wrongLanguage = placement.filter((item) => {
      const question = item.question;
      const shown = `${question.stem}\n${question.choices.map((choice: Raw) => choice.text).join("\n")}`;
      return JAPANESE.test(shown) !== isJapaneseItem(item);
    });
    expect(wrongLanguage.map((item) => `${item.area} ${item.step} ${item.question.id}`)).toEqual([]);
  });

  test("answer keys are balanced over the four-choice items", () => {
    expectBalancedKeys(placementQuestions.filter((question) => question.part !== 2));
  });

  test("overlays replace the explanation, and stem and choices of the 91 Japanese items", () => {
    expect(placement.filter(isJapaneseItem)).toHaveLength(91);
    const fields = (question: Raw) => {
      const item = placement.find((candidate) => candidate.question === question)!;
      return isJapaneseItem(item) ? ["explanation", "stem", "choices"] : ["explanation"];
    };
    expect(overlayFaults(placementQuestions, fields)).toEqual([]);
  });
});

describe.skipIf(shadowing.length === 0)("shadowing passages", () => {
  test("126 passages with their id rule, bands, genres and fields", () => {
    expect(shadowing).toHaveLength(126);
    const faults = shadowing.flatMap((passage) => {
      const idRule = new RegExp(`^sh-b${passage.band}-(?:\\d+|[0-9a-f]{8}-\\d+)$`);
      const ok =
        idRule.test(passage.id) &&
        [1, 2, 3, 4].includes(passage.band) &&
        ["conversation", "workplace", "monologue", "announcement"].includes(passage.genre) &&
        JAPANESE.test(passage.title) &&
        passage.turns.length > 0 &&
        passage.turns.every((turn: Raw) => turn.speaker && turn.text) &&
        passage.sentences.length > 0 &&
        passage.translation.split("／").length === passage.turns.length &&
        passage.audioUrl === `audio/shadowing/${passage.id}.mp3`;
      return ok ? [] : [passage.id];
    });
    expect(faults).toEqual([]);
    expect(new Set(shadowing.map((passage) => passage.id)).size).toBe(126);
    expect(shadowing.filter((passage) => !passage.vocab)).toHaveLength(6);
  });

  test("overlays replace title, translation and, where there is one, vocab", () => {
    expect(shadowing.filter((passage) => passage.i18n?.ko?.vocab)).toHaveLength(118);
    const fields = (passage: Raw) => ["title", "translation", ...(passage.i18n?.ko?.vocab ? ["vocab"] : [])];
    expect(overlayFaults(shadowing, fields)).toEqual([]);
  });
});

describe.skipIf(drills.length === 0)("speaking drills", () => {
  test("245 drills with their id rule, bands and fields", () => {
    expect(drills).toHaveLength(245);
    const faults = drills.flatMap((drill) => {
      const ok =
        new RegExp(`^sp-b${drill.band}-[0-9a-f]{8}-\\d+$`).test(drill.id) &&
        [1, 2, 3, 4].includes(drill.band) &&
        JAPANESE.test(drill.pattern) &&
        JAPANESE.test(drill.ja) &&
        JAPANESE.test(drill.hint) &&
        drill.en.trim() !== "" &&
        !JAPANESE.test(drill.en) &&
        drill.audioUrl === `audio/speaking/${drill.id}.mp3`;
      return ok ? [] : [drill.id];
    });
    expect(faults).toEqual([]);
    expect(new Set(drills.map((drill) => drill.id)).size).toBe(245);
    expect(drills.filter((drill) => !drill.alts)).toHaveLength(8);
  });

  test("overlays replace ja, hint and pattern", () => {
    expect(overlayFaults(drills, () => ["ja", "hint", "pattern"])).toEqual([]);
  });
});
