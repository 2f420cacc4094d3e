import { setLocale } from "@/i18n/locale";
import { builtInReadingIds, listeningContent, placementContent, readingContent } from "./accessors";
import { builtInListening, builtInPlacement, builtInReadingKeys } from "./tables";

describe("content accessors", () => {
  test("memoise per kind and locale and never touch the compiled tables", async () => {
    const korean = await listeningContent("ko");
    expect(await listeningContent("ko")).toBe(korean);
    expect(await listeningContent("zh-TW")).not.toBe(korean);
    expect(await placementContent("ko")).not.toBe(await placementContent("ja"));
    const listening = await builtInListening();
    expect(listening.flatMap((group) => group.questions).every((question) => question.i18n)).toBe(true);
    expect((await builtInPlacement()).every((item) => item.question.i18n)).toBe(true);
  });

  test("without a locale they follow the current one", async () => {
    setLocale("zh-TW");
    try {
      expect(await placementContent()).toBe(await placementContent("zh-TW"));
    } finally {
      setLocale("ja");
    }
    expect(await placementContent()).toBe(await placementContent("ja"));
  });

  test("listening is one flat list, part 3 first, overlaid and with the storage host on its audio", async () => {
    const questions = await listeningContent("ko");
    const builtIn = await builtInListening();
    expect(questions).toHaveLength(builtIn.reduce((sum, group) => sum + group.questions.length, 0));
    expect(questions.map((question) => question.part)).toEqual([...questions.map((q) => q.part)].sort());
    const [first] = questions;
    if (!first) return;
    const source = builtIn[0].questions[0];
    expect(first).not.toHaveProperty("i18n");
    expect(first.explanation).toBe(source.i18n.ko?.explanation);
    expect(first.audioUrl).toMatch(
      new RegExp(`^https?://[^/]+/storage/v1/object/public/content-images/audio/${first.id}\\.mp3$`),
    );
  });

  test("built-in reading ids are the ids of every reading pool question", async () => {
    const pools = await readingContent("ja");
    const ids = pools.flatMap((pool) => pool.questions.map((question) => question.id));
    expect(await builtInReadingIds()).toEqual(new Set(ids));
    // Seeding takes the pools' turns by these keys before the tables are read.
    expect(pools.map(({ examId, part }) => ({ examId, part }))).toEqual(builtInReadingKeys);
  });
});
