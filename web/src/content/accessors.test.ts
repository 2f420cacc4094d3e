import { setLocale } from "@/i18n/locale";
import { builtInReadingIds, listeningContent, placementContent, readingContent } from "./accessors";
import { builtInListening, builtInPlacement } from "./tables";

describe("content accessors", () => {
  test("memoise per kind and locale and never touch the compiled tables", () => {
    const korean = listeningContent("ko");
    expect(listeningContent("ko")).toBe(korean);
    expect(listeningContent("zh-TW")).not.toBe(korean);
    expect(placementContent("ko")).not.toBe(placementContent("ja"));
    expect(builtInListening.flatMap((group) => group.questions).every((question) => question.i18n)).toBe(true);
    expect(builtInPlacement.every((item) => item.question.i18n)).toBe(true);
  });

  test("without a locale they follow the current one", () => {
    setLocale("zh-TW");
    try {
      expect(placementContent()).toBe(placementContent("zh-TW"));
    } finally {
      setLocale("ja");
    }
    expect(placementContent()).toBe(placementContent("ja"));
  });

  test("listening is one flat list, part 3 first, overlaid and with the storage host on its audio", () => {
    const questions = listeningContent("ko");
    expect(questions).toHaveLength(builtInListening.reduce((sum, group) => sum + group.questions.length, 0));
    expect(questions.map((question) => question.part)).toEqual([...questions.map((q) => q.part)].sort());
    const [first] = questions;
    if (!first) return;
    const source = builtInListening[0].questions[0];
    expect(first).not.toHaveProperty("i18n");
    expect(first.explanation).toBe(source.i18n.ko?.explanation);
    expect(first.audioUrl).toMatch(
      new RegExp(`^https?://[^/]+/storage/v1/object/public/content-images/audio/${first.id}\\.mp3$`),
    );
  });

  test("built-in reading ids are the ids of every reading pool question", () => {
    const ids = readingContent("ja").flatMap((pool) => pool.questions.map((question) => question.id));
    expect(builtInReadingIds()).toEqual(new Set(ids));
  });
});
