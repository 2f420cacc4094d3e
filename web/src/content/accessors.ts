import { currentLocale, type Locale } from "@/i18n/locale";
import { localizeRecord as applyOverlay } from "@/i18n/localize-record";
import type { ListeningQuestion, QuestionPool, ReadingQuestion } from "./schemas";
import {
  builtInDrills,
  builtInListening,
  builtInPlacement,
  builtInReadingPools,
  builtInShadowing,
  type PlacementItem,
  type PlacementQuestion,
  type ShadowingPassage,
  type SpeakingDrillItem,
} from "./tables";

// One process-wide cache keyed `kind:locale`, so each table is overlaid at most once per
// locale and screens that compare arrays by identity see the same one on every call.
const cache = new Map<string, unknown>();

function memoised<T>(kind: string, locale: Locale, build: () => T): T {
  const key = `${kind}:${locale}`;
  if (!cache.has(key)) cache.set(key, build());
  return cache.get(key) as T;
}

export function drillContent(locale: Locale = currentLocale()): SpeakingDrillItem[] {
  return memoised("drills", locale, () => builtInDrills.map((item) => applyOverlay(item, locale)));
}

export function shadowingContent(locale: Locale = currentLocale()): ShadowingPassage[] {
  return memoised("shadowing", locale, () => builtInShadowing.map((passage) => applyOverlay(passage, locale)));
}

/** The built-in listening questions as one list, the part 3 group first. */
export function listeningContent(locale: Locale = currentLocale()): ListeningQuestion[] {
  return memoised("listening", locale, () =>
    [...builtInListening]
      .sort((a, b) => a.part - b.part)
      .flatMap((group) => group.questions.map((question) => applyOverlay(question, locale))),
  );
}

export function readingContent(locale: Locale = currentLocale()): QuestionPool[] {
  return memoised("reading", locale, () =>
    builtInReadingPools.map((pool) => ({
      ...pool,
      questions: pool.questions.map((question): ReadingQuestion => applyOverlay(question, locale)),
      usedIds: [...pool.usedIds],
    })),
  );
}

export function placementContent(locale: Locale = currentLocale()): PlacementItem<PlacementQuestion>[] {
  return memoised("placement", locale, () =>
    builtInPlacement.map(({ area, step, b, question }) => ({
      area,
      step,
      b,
      question: applyOverlay(question, locale),
    })),
  );
}

/** Ids of the built-in reading questions, to tell them from downloaded or generated ones. */
export function builtInReadingIds(): Set<string> {
  return new Set(readingContent("ja").flatMap((pool) => pool.questions.map((question) => question.id)));
}
