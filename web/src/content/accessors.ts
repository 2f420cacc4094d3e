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

// One process-wide cache keyed `kind:locale`. A table being built is shared by every ask, and a built
// one is handed out again for as long as anything still holds it: each table is overlaid once per
// locale while in use, and screens that compare arrays by identity see the same one on every call.
// Held weakly, a table that no screen shows any more is let go. A failed build is not kept, so the
// next ask tries again.
const building = new Map<string, Promise<object>>();
const built = new Map<string, WeakRef<object>>();

function memoised<T extends object>(kind: string, locale: Locale, build: () => Promise<T>): Promise<T> {
  const key = `${kind}:${locale}`;
  const held = built.get(key)?.deref();
  if (held) return Promise.resolve(held as T);
  let pending = building.get(key);
  if (!pending) {
    pending = build()
      .then((table) => {
        built.set(key, new WeakRef(table));
        return table;
      })
      .finally(() => building.delete(key));
    building.set(key, pending);
  }
  return pending as Promise<T>;
}

export function drillContent(locale: Locale = currentLocale()): Promise<SpeakingDrillItem[]> {
  return memoised("drills", locale, async () => (await builtInDrills()).map((item) => applyOverlay(item, locale)));
}

export function shadowingContent(locale: Locale = currentLocale()): Promise<ShadowingPassage[]> {
  return memoised("shadowing", locale, async () =>
    (await builtInShadowing()).map((passage) => applyOverlay(passage, locale)),
  );
}

/** The built-in listening questions as one list, the part 3 group first. */
export function listeningContent(locale: Locale = currentLocale()): Promise<ListeningQuestion[]> {
  return memoised("listening", locale, async () =>
    [...(await builtInListening())]
      .sort((a, b) => a.part - b.part)
      .flatMap((group) => group.questions.map((question) => applyOverlay(question, locale))),
  );
}

export function readingContent(locale: Locale = currentLocale()): Promise<QuestionPool[]> {
  return memoised("reading", locale, async () =>
    (await builtInReadingPools()).map((pool) => ({
      ...pool,
      questions: pool.questions.map((question): ReadingQuestion => applyOverlay(question, locale)),
      usedIds: [...pool.usedIds],
    })),
  );
}

export function placementContent(locale: Locale = currentLocale()): Promise<PlacementItem<PlacementQuestion>[]> {
  return memoised("placement", locale, async () =>
    (await builtInPlacement()).map(({ area, step, b, question }) => ({
      area,
      step,
      b,
      question: applyOverlay(question, locale),
    })),
  );
}

/** Ids of the built-in reading questions, to tell them from downloaded or generated ones. */
export async function builtInReadingIds(): Promise<Set<string>> {
  return new Set((await readingContent("ja")).flatMap((pool) => pool.questions.map((question) => question.id)));
}
