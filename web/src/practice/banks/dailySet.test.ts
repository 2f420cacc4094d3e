import { StudyTestGraded } from "@/record/catalogue";
import type { EventRecord } from "@/record/eventRecord";
import { createDataFiles } from "@/shell/files/dataFiles";
import { createMemoryBridge } from "@/shell/files/testing/memoryBridge";
import { dailyCachePath, japanDate, loadDailySet, type DailyParts } from "./dailySet";
import { SignInRequiredError, createDailyFetcher } from "./serviceClient";

const choices = [
  { key: "A", text: "a" },
  { key: "B", text: "b" },
];
const items = [
  { id: "r1", part: 5, question: { part: 5, stem: "s", choices, answer: "A" } },
  { id: "l1", part: 2, question: { part: 2, stem: "q", script: "heard", choices, answer: "B" } },
  { id: "bad", part: 6, question: { part: 6, stem: "s", choices, answer: "Z" } },
  { id: "p0", question: { stem: "no part", choices, answer: "A" } },
];
const MORNING = Date.parse("2026-12-17T00:30:00Z");

function setup(overrides: Partial<DailyParts> = {}) {
  const bridge = createMemoryBridge();
  const bands: Array<number | null> = [];
  const events: EventRecord[] = [];
  const parts: DailyParts = {
    files: createDataFiles(bridge.invoke),
    fetchDaily: async (band) => {
      bands.push(band);
      return { date: "2026-12-17", items };
    },
    readEvents: async () => events,
    now: () => MORNING,
    locale: "ja",
    knownBand: () => null,
    starterBand: 1,
    ...overrides,
  };
  return { bridge, bands, events, parts };
}

describe("daily set", () => {
  it.each([
    ["15:30 UTC is already the next day in Japan", "2026-12-17T15:30:00Z", "2026-12-18"],
    ["14:59 UTC is still the same day", "2026-12-17T14:59:00Z", "2026-12-17"],
  ])("japanDate: %s", (_name, at, expected) => expect(japanDate(Date.parse(at))).toBe(expected));

  it("builds the set from valid items, listening for parts 1 to 4, and caches it", async () => {
    const env = setup();
    const set = await loadDailySet(env.parts);
    expect(set.items.map((item) => [item.kind, item.question.id])).toEqual([
      ["reading", "r1"],
      ["listening", "l1"],
    ]);
    expect(set).toMatchObject({ date: "2026-12-17", lang: "ja", band: 1, provisional: true });
    expect(JSON.parse(env.bridge.files.get(dailyCachePath)!)).toEqual(set);
  });

  it("keeps the day's provisional band once graded, even when a band is known later", async () => {
    const env = setup();
    await loadDailySet(env.parts);
    env.events.push(StudyTestGraded.create({ testId: "daily-2026-12-17", correctCount: 3, questionCount: 5 }));
    const later = await loadDailySet({ ...env.parts, knownBand: () => 3 });
    expect(env.bands).toEqual([1, 1]);
    expect(later).toMatchObject({ band: 1, provisional: true });
    // A new day asks with the known band.
    await loadDailySet({ ...env.parts, knownBand: () => 3, now: () => MORNING + 24 * 3_600_000 });
    expect(env.bands.at(-1)).toBe(3);
  });

  it("serves this morning's cache offline for the same locale only, and never without sign-in", async () => {
    const env = setup();
    const cached = await loadDailySet(env.parts);
    const offline = async () => {
      throw new TypeError("Failed to fetch");
    };
    expect(await loadDailySet({ ...env.parts, fetchDaily: offline })).toEqual(cached);
    await expect(loadDailySet({ ...env.parts, fetchDaily: offline, locale: "ko" })).rejects.toThrow("Failed to fetch");
    const signedOut = async () => {
      throw new SignInRequiredError();
    };
    await expect(loadDailySet({ ...env.parts, fetchDaily: signedOut })).rejects.toBeInstanceOf(SignInRequiredError);
    env.bridge.files.set(dailyCachePath, JSON.stringify({ date: "2026-12-16", items: [] }));
    await expect(loadDailySet({ ...env.parts, fetchDaily: offline })).rejects.toThrow("Failed to fetch");
  });

  it("requests with the locale and band as query parameters and reads 401 as sign-in required", async () => {
    const urls: string[] = [];
    const answers = [
      Response.json({ items: "no" }),
      new Response("", { status: 401 }),
      new Response("", { status: 503 }),
    ];
    const fetcher = createDailyFetcher(
      {
        baseUrl: "https://svc.test",
        locale: () => "ko",
        getAccessToken: async () => "tok",
        fetch: async (input) => {
          urls.push(String(input));
          return answers.shift()!;
        },
      },
      () => "2026-12-17",
    );
    expect(await fetcher(2)).toEqual({ date: "2026-12-17", items: [] });
    expect(urls[0]).toBe("https://svc.test/api/daily?lang=ko&band=2");
    await expect(fetcher(null)).rejects.toBeInstanceOf(SignInRequiredError);
    expect(urls[1]).toBe("https://svc.test/api/daily?lang=ko");
    await expect(fetcher(null)).rejects.toThrow("daily 503");
  });
});
