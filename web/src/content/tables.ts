import listeningSource from "./data/listening.json";
import placementSource from "./data/placement.json";
import readingPart5 from "./data/reading-part5.json";
import readingPart6 from "./data/reading-part6.json";
import readingPart7 from "./data/reading-part7.json";
import shadowingSource from "./data/shadowing.json";
import drillSource from "./data/speaking-drills.json";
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

export const builtInListening: readonly BuiltInListeningGroup[] = (listeningSource as BuiltInListeningGroup[]).map(
  (group) => ({ ...group, questions: group.questions.map(withAudioHost) }),
);

export const builtInReadingPools: readonly BuiltInReadingPool[] = [
  readingPart5,
  readingPart6,
  readingPart7,
] as BuiltInReadingPool[];

export const builtInPlacement: readonly PlacementItem[] = (placementSource as PlacementItem[]).map((item) => ({
  ...item,
  question: withAudioHost(item.question),
}));

export const builtInShadowing: readonly Localized<ShadowingPassage>[] = (
  shadowingSource as Localized<ShadowingPassage>[]
).map(withAudioHost);

export const builtInDrills: readonly Localized<SpeakingDrillItem>[] = (
  drillSource as Localized<SpeakingDrillItem>[]
).map(withAudioHost);
