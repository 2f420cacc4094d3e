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

// Each table is its own chunk, read the first time something asks for it and kept from then on; a
// failed read is tried again at the next ask.
function loadOnce<T>(load: () => Promise<T>): () => Promise<T> {
  let loading: Promise<T> | undefined;
  return () =>
    (loading ??= load().catch((failure: unknown) => {
      loading = undefined;
      throw failure;
    }));
}

export const builtInListening: () => Promise<readonly BuiltInListeningGroup[]> = loadOnce(async () =>
  ((await import("./data/listening.json")).default as BuiltInListeningGroup[]).map((group) => ({
    ...group,
    questions: group.questions.map(withAudioHost),
  })),
);

/** The pools the built-in reading tables fill, known before the tables are read. */
export const builtInReadingKeys: readonly { examId: string; part: number }[] = [5, 6, 7].map((part) => ({
  examId: "toeic-lr",
  part,
}));

export const builtInReadingPools: () => Promise<readonly BuiltInReadingPool[]> = loadOnce(
  async () =>
    (
      await Promise.all([
        import("./data/reading-part5.json"),
        import("./data/reading-part6.json"),
        import("./data/reading-part7.json"),
      ])
    ).map((table) => table.default) as BuiltInReadingPool[],
);

export const builtInPlacement: () => Promise<readonly PlacementItem[]> = loadOnce(async () =>
  ((await import("./data/placement.json")).default as PlacementItem[]).map((item) => ({
    ...item,
    question: withAudioHost(item.question),
  })),
);

export const builtInShadowing: () => Promise<readonly Localized<ShadowingPassage>[]> = loadOnce(async () =>
  ((await import("./data/shadowing.json")).default as Localized<ShadowingPassage>[]).map(withAudioHost),
);

export const builtInDrills: () => Promise<readonly Localized<SpeakingDrillItem>[]> = loadOnce(async () =>
  ((await import("./data/speaking-drills.json")).default as Localized<SpeakingDrillItem>[]).map(withAudioHost),
);
