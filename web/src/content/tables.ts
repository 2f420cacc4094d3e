import { storageAudioUrl } from "./audioAddress";
import type { ListeningQuestion, QuestionPool, ReadingQuestion } from "./schemas";

/** Replacement fields per locale; `ja` is the record's own text. */
export type Overlay = Partial<Record<"ko" | "zh-TW", Record<string, unknown>>>;

/** A built-in record: every one carries its ko and zh-TW overlay. */
export type Localized<T> = T & { i18n: Overlay };

export type BuiltInListeningGroup = { part: 3 | 4; questions: Localized<ListeningQuestion>[] };

export type BuiltInReadingPool = Omit<QuestionPool, "questions"> & { questions: Localized<ReadingQuestion>[] };

export const placementAreas = ["grammar", "vocab", "reading", "listening"] as const;
export type PlacementArea = (typeof placementAreas)[number];

/** Grammar, vocab and reading items are reading questions; listening items add the script and audio. */
export type PlacementQuestion = Omit<ReadingQuestion, "difficulty"> & { script?: string; audioUrl?: string };

export type PlacementItem<Q = Localized<PlacementQuestion>> = {
  area: PlacementArea;
  step: number;
  b: number;
  question: Q;
};

export type ShadowingGenre = "conversation" | "workplace" | "monologue" | "announcement";

export type ShadowingPassage = {
  id: string;
  band: number;
  genre: ShadowingGenre;
  title: string;
  turns: { speaker: string; text: string }[];
  sentences: string[];
  translation: string;
  vocab?: { term: string; meaning: string }[];
  audioUrl: string;
};

export type SpeakingDrillItem = {
  id: string;
  band: number;
  pattern: string;
  ja: string;
  en: string;
  alts?: string[];
  hint: string;
  audioUrl: string;
};

// The data files hold each record's storage object path in `audioUrl`; the host is added here.
function withAudioHost<T extends { audioUrl?: string }>(record: T): T {
  return record.audioUrl === undefined ? record : { ...record, audioUrl: storageAudioUrl(record.audioUrl) };
}

// Each table is its own chunk holding the table as text, parsed at every ask. Nothing here keeps the
// parsed records, so they live only as long as a screen holds them; only the text stays loaded.
async function parsed<T>(text: Promise<{ default: string }>): Promise<T> {
  return JSON.parse((await text).default) as T;
}

export const builtInListening = async (): Promise<readonly BuiltInListeningGroup[]> =>
  (await parsed<BuiltInListeningGroup[]>(import("./data/listening.json?raw"))).map((group) => ({
    ...group,
    questions: group.questions.map(withAudioHost),
  }));

/** The pools the built-in reading tables fill, known before the tables are read. */
export const builtInReadingKeys: readonly { examId: string; part: number }[] = [5, 6, 7].map((part) => ({
  examId: "toeic-lr",
  part,
}));

export const builtInReadingPools = (): Promise<readonly BuiltInReadingPool[]> =>
  Promise.all([
    parsed<BuiltInReadingPool>(import("./data/reading-part5.json?raw")),
    parsed<BuiltInReadingPool>(import("./data/reading-part6.json?raw")),
    parsed<BuiltInReadingPool>(import("./data/reading-part7.json?raw")),
  ]);

export const builtInPlacement = async (): Promise<readonly PlacementItem[]> =>
  (await parsed<PlacementItem[]>(import("./data/placement.json?raw"))).map((item) => ({
    ...item,
    question: withAudioHost(item.question),
  }));

export const builtInShadowing = async (): Promise<readonly Localized<ShadowingPassage>[]> =>
  (await parsed<Localized<ShadowingPassage>[]>(import("./data/shadowing.json?raw"))).map(withAudioHost);

export const builtInDrills = async (): Promise<readonly Localized<SpeakingDrillItem>[]> =>
  (await parsed<Localized<SpeakingDrillItem>[]>(import("./data/speaking-drills.json?raw"))).map(withAudioHost);
