import { createPoolClient } from "@/content/pools";
import { createMemoryPools } from "@/content/pools/testing";
import type { EventRecord } from "@/record/eventRecord";
import { createDataFiles } from "@/shell/files/dataFiles";
import { createMemoryBridge } from "@/shell/files/testing/memoryBridge";
import { bankPath, createBankStore } from "./bankStore";
import { createBankSync, storedListening, syncBanks, type BankContext } from "./bankSync";
import { BankAccessError, createBankPageFetcher, type FetchBankPage } from "./serviceClient";

const choices = [
  { key: "A", text: "a" },
  { key: "B", text: "b" },
];
const reading = (id: string, part = 5) => ({
  id,
  part,
  band: 2,
  question: { part, stem: `stem ${id}`, choices, answer: "A" },
});
const listening = (id: string, part: number, extra: Record<string, unknown> = {}) => ({
  id,
  part,
  question: { part, stem: "q", script: "heard", choices, answer: "B", audioUrl: "https://a.test/x.mp3", ...extra },
});

type Page = { items: unknown[]; next: string | null; cursor: string | null };
const done: Page = { items: [], next: null, cursor: null };

function setup(pages: (part: number, cursor: string | null, call: number) => Page, locale = "ja") {
  const bridge = createMemoryBridge();
  const pools = createMemoryPools();
  const events: EventRecord[] = [];
  const requests: Array<{ part: number; cursor: string | null }> = [];
  const fetchPage: FetchBankPage = async (part, cursor) => {
    requests.push({ part, cursor });
    return pages(part, cursor, requests.filter((request) => request.part === part).length);
  };
  const context = (lang = locale): BankContext => ({
    examId: "toeic-lr",
    locale: lang,
    fetchPage,
    banks: createBankStore(createDataFiles(bridge.invoke)),
    pools: createPoolClient(pools.invoke),
    append: async (record) => void events.push(record),
  });
  const bank = (part: number) => JSON.parse(bridge.files.get(bankPath("toeic-lr", part)) ?? "null");
  return { bridge, pools, events, requests, context, bank };
}

describe("bank sync", () => {
  it("merges reading pages into the pool and listening pages into the bank, replacing by id", async () => {
    const env = setup((part, cursor) => {
      if (part === 5 && cursor === null) return { items: [reading("r1"), reading("r2")], next: "more", cursor: "c1" };
      if (part === 5)
        return { items: [reading("r2"), { id: "bad", question: "not an object" }], next: null, cursor: "c2" };
      if (part === 3)
        return { items: [listening("l1", 3), listening("l1", 3, { stem: "again" })], next: null, cursor: "c9" };
      return done;
    });
    env.pools.store({ ...reading("r1").question, id: "r1", stem: "old" }, true);
    const results = await syncBanks(env.context());

    expect(results.find((result) => result.part === 5)).toEqual({ part: 5, added: 2, total: 2 });
    expect(env.pools.rows.map((row) => [row.id, row.stem, row.used, row.difficulty])).toEqual([
      ["r1", "stem r1", true, 2],
      ["r2", "stem r2", false, 2],
    ]);
    expect(env.bank(5)).toMatchObject({ cursor: "c2", ids: ["r1", "r2"], listening: [], lang: "ja", format: 4 });
    expect(env.bank(3)).toMatchObject({ ids: ["l1"], listening: [{ id: "l1", stem: "again" }] });
    expect(env.events.map((event) => [event.type, event.payload])).toEqual([
      ["study_orb_content_synced", { part: 5, added: 2, total: 2 }],
      ["study_orb_content_synced", { part: 3, added: 1, total: 1 }],
    ]);
  });

  it("starts an older bank again from the beginning and keeps its old format until the last page", async () => {
    let failNext = true;
    const env = setup((part, _cursor, call) => {
      if (part !== 6) return done;
      if (call === 2 && failNext) throw new Error("content 502");
      return call === 1 || call === 3
        ? { items: [reading("p1", 6)], next: "more", cursor: "n1" }
        : { items: [reading("p2", 6)], next: null, cursor: "n2" };
    });
    env.bridge.files.set(
      bankPath("toeic-lr", 6),
      JSON.stringify({ part: 6, cursor: "stale", ids: ["x"], listening: [], format: 3 }),
    );

    await expect(syncBanks(env.context())).rejects.toThrow("content 502");
    expect(env.requests.filter((r) => r.part === 6).map((r) => r.cursor)).toEqual([null, "n1"]);
    expect(env.bank(6)).toMatchObject({ cursor: "n1", format: 3 });

    failNext = false;
    await syncBanks(env.context());
    expect(env.requests.filter((r) => r.part === 6).map((r) => r.cursor)).toEqual([null, "n1", null, "n1"]);
    expect(env.bank(6)).toMatchObject({ cursor: "n2", ids: ["x", "p1", "p2"], format: 4 });
  });

  it("stops a part after twenty pages and resumes from the saved cursor on the next run", async () => {
    const env = setup((part, _cursor, call) =>
      part === 7 ? { items: [reading(`q${call}`, 7)], next: "more", cursor: `c${call}` } : done,
    );
    await syncBanks(env.context());
    expect(env.requests.filter((r) => r.part === 7)).toHaveLength(20);
    expect(env.bank(7).cursor).toBe("c20");
    await syncBanks(env.context());
    expect(env.requests.filter((r) => r.part === 7)[20].cursor).toBe("c20");
  });

  it("keeps a listening question with a set number out of range, without its set", async () => {
    const env = setup((part) =>
      part === 4 ? { items: [listening("s1", 4, { setId: "set-a", setNo: 11 })], next: null, cursor: null } : done,
    );
    await syncBanks(env.context());
    const [stored] = env.bank(4).listening;
    expect(stored.id).toBe("s1");
    expect(stored).not.toHaveProperty("setId");
    expect(stored).not.toHaveProperty("setNo");
  });

  it("checks stored listening questions when they are read back, dropping a bad one", async () => {
    const env = setup(() => done);
    const good = { id: "g", part: 2, stem: "q", script: "heard", choices, answer: "A" };
    env.bridge.files.set(
      bankPath("toeic-lr", 2),
      JSON.stringify({
        part: 2,
        cursor: null,
        ids: ["g", "b"],
        listening: [good, { ...good, id: "b", answer: "Z" }, 7],
      }),
    );
    expect((await storedListening(env.context().banks, "toeic-lr", 2)).map((q) => q.id)).toEqual(["g"]);
  });
});

describe("guarded bank run", () => {
  function guarded(env: ReturnType<typeof setup>, locale = { value: "ja" }) {
    const clock = { now: 1_000_000 };
    const statuses: unknown[] = [];
    const warnings: unknown[] = [];
    const run = createBankSync({
      available: () => true,
      context: () => env.context(locale.value),
      setStatus: (status) => statuses.push(status),
      now: () => clock.now,
      warn: (_message, failure) => warnings.push(failure),
    });
    return { run, clock, statuses, warnings, locale };
  }

  it("runs at most every ten minutes unless forced, and again at once after a failure", async () => {
    let failing = false;
    const env = setup(() => {
      if (failing) throw new Error("content 500");
      return done;
    });
    const sync = guarded(env);
    const partRequests = () => env.requests.filter((r) => r.part === 5).length;

    await sync.run();
    expect(partRequests()).toBe(1);
    expect(sync.statuses.at(-1)).toEqual({ syncing: false, counts: { 1: 0, 2: 0, 3: 0, 4: 0, 5: 0, 6: 0, 7: 0 } });
    sync.clock.now += 9 * 60_000;
    await sync.run();
    expect(partRequests()).toBe(1);
    await sync.run(true);
    expect(partRequests()).toBe(2);

    sync.clock.now += 10 * 60_000;
    failing = true;
    await sync.run();
    expect(sync.warnings).toHaveLength(1);
    failing = false;
    sync.clock.now += 1;
    await sync.run();
    expect(partRequests()).toBe(4);
  });

  it("runs once at a time and ends quietly when access is refused", async () => {
    let release = () => {};
    const env = setup((_part, _cursor, call) =>
      env.requests.length === 1 && call === 1
        ? (new Promise<Page>((resolve) => (release = () => resolve(done))) as unknown as Page)
        : done,
    );
    const sync = guarded(env);
    const first = sync.run();
    await vi.waitFor(() => expect(env.requests).toHaveLength(1));
    await sync.run(true);
    expect(env.requests).toHaveLength(1);
    release();
    await first;
    expect(env.requests).toHaveLength(7);

    const refused = setup(() => {
      throw new BankAccessError();
    });
    const quiet = guarded(refused);
    await quiet.run();
    expect(quiet.warnings).toEqual([]);
    expect(quiet.statuses.at(-1)).toMatchObject({ syncing: false });
  });

  it("prunes banks of another language from the pool database and fetches them again", async () => {
    const env = setup((part) => (part === 5 ? { items: [reading("r1")], next: null, cursor: "c" } : done));
    const sync = guarded(env);
    await sync.run();
    expect(env.pools.rows.map((row) => row.id)).toEqual(["r1"]);

    env.pools.store({ ...reading("mine").question, id: "mine" });
    sync.locale.value = "ko";
    const fetchedBefore = env.requests.length;
    await sync.run();
    expect(env.pools.saves.some((save) => (save as { removeIds?: string[] }).removeIds?.includes("r1"))).toBe(true);
    expect(
      env.events.filter((event) => event.type === "study_orb_content_pruned").map((event) => event.payload),
    ).toEqual([{ parts: [5], removed: 1 }]);
    expect(env.requests.slice(fetchedBefore).find((r) => r.part === 5)?.cursor).toBeNull();
    expect(env.pools.rows.map((row) => row.id).sort()).toEqual(["mine", "r1"]);
    expect(env.bank(5)).toMatchObject({ lang: "ko", ids: ["r1"] });
  });
});

describe("bank page requests", () => {
  const access = (answer: Response | null, token: string | null = "tok") => {
    const calls: Array<{ url: string; init?: RequestInit }> = [];
    const fetcher = createBankPageFetcher({
      baseUrl: "https://svc.test",
      locale: () => "zh-TW",
      getAccessToken: async () => token,
      fetch: async (input, init) => {
        calls.push({ url: String(input), init });
        return answer!;
      },
    });
    return { fetcher, calls };
  };

  it("sends the part, the cursor as one parameter whatever it holds, the locale and the token", async () => {
    const { fetcher, calls } = access(Response.json({ items: [1], next: "n", cursor: 5 }));
    expect(await fetcher(5, "a&b=c d")).toEqual({ items: [1], next: "n", cursor: null });
    const url = new URL(calls[0].url);
    expect(url.pathname).toBe("/api/content");
    expect([...url.searchParams]).toEqual([
      ["part", "5"],
      ["since", "a&b=c d"],
      ["lang", "zh-TW"],
    ]);
    expect(calls[0].init?.headers).toMatchObject({ Authorization: "Bearer tok" });
  });

  it.each([
    ["no token", null, null, BankAccessError],
    ["401", "tok", 401, BankAccessError],
    ["403", "tok", 403, BankAccessError],
    ["500", "tok", 500, "content 500"],
  ])("fails on %s", async (_name, token, status, expected) => {
    const { fetcher, calls } = access(status === null ? null : new Response("{}", { status }), token);
    await expect(fetcher(5, null)).rejects.toThrow(expected as never);
    if (token === null) expect(calls).toEqual([]);
  });
});
