import { describe, expect, it, vi } from "vitest";
import { createAuditLog } from "@/record/auditLog";
import { createEventRecord, type EventRecord } from "@/record/eventRecord";
import { createDataFiles } from "@/shell/files/dataFiles";
import { createMemoryBridge } from "@/shell/files/testing/memoryBridge";
import { initialAppState, type AppState } from "@/shell/store/appState";
import { createLearningSync, type LearningSyncDeps } from "./learningSync";
import { createSyncRemote } from "./syncRemote";
import { syncStatePath } from "./syncState";

const ann = { id: "u-ann", email: null, provider: "google", name: "Ann", avatarUrl: null };

interface Row {
  id: string;
  ts: string;
  context: string;
  type: string;
  task_id: string | null;
  session_id: string | null;
  payload: unknown;
  server_seq: number;
}

/** The backend's REST surface over rows held in memory, answering as its procedures do. */
function fakeBackend() {
  const rows: Row[] = [];
  const requests: { method: string; url: URL; body?: { p_events: Record<string, unknown>[] } }[] = [];
  let failing: { kind: "push" | "pull"; status: number } | null = null;
  let hanging = false;
  let seq = 0;
  const add = (row: Omit<Row, "server_seq">) => rows.push({ ...row, server_seq: (seq += 1) });
  const fetch = async (input: string, init?: RequestInit): Promise<Response> => {
    const url = new URL(input);
    const method = init?.method ?? "GET";
    const body = init?.body ? (JSON.parse(String(init.body)) as { p_events: Record<string, unknown>[] }) : undefined;
    requests.push({ method, url, body });
    if (hanging) {
      return new Promise<Response>((_resolve, reject) =>
        init?.signal?.addEventListener("abort", () => reject(init.signal?.reason as Error)),
      );
    }
    if (method === "POST") {
      if (failing?.kind === "push") return new Response("refused", { status: failing.status });
      // As the database's JSON store does, the whole batch is refused for one text it cannot hold.
      // A text JSON escapes is U+0000 or an unpaired surrogate.
      if (/\\u0000|\\ud[89a-f]/i.test(String(init?.body))) {
        return Response.json({ code: "22P05", message: "unsupported Unicode escape sequence" }, { status: 400 });
      }
      for (const event of body?.p_events ?? []) {
        if (rows.some((row) => row.id === event.id)) continue;
        add({
          id: String(event.id),
          ts: String(event.ts),
          context: String(event.context),
          type: String(event.type),
          task_id: event.taskId as string | null,
          session_id: event.sessionId as string | null,
          payload: event.payload,
        });
      }
      return new Response(null, { status: 204 });
    }
    if (failing?.kind === "pull") return new Response("x".repeat(300), { status: failing.status });
    const after = Number(url.searchParams.get("server_seq")?.slice("gt.".length));
    const limit = Number(url.searchParams.get("limit"));
    return Response.json(rows.filter((row) => row.server_seq > after).slice(0, limit));
  };
  return {
    rows,
    requests,
    add,
    fetch,
    fail: (kind: "push" | "pull" | null, status = 500) => (failing = kind ? { kind, status } : null),
    hang: (on: boolean) => (hanging = on),
    pushes: () => requests.filter((request) => request.method === "POST"),
    pulls: () => requests.filter((request) => request.method === "GET"),
  };
}

const event = (id: string, ts = "2026-01-05T10:00:00Z", fields: Partial<EventRecord> = {}) =>
  createEventRecord({
    id,
    ts,
    context: "study",
    type: "answer_recorded",
    taskId: null,
    sessionId: null,
    payload: {},
    ...fields,
  });

function setup(options: { files?: Record<string, string>; decision?: AppState["syncDecision"] } = {}) {
  const bridge = createMemoryBridge(options.files ?? {});
  const files = createDataFiles(bridge.invoke);
  const record = createAuditLog(files);
  const backend = fakeBackend();
  let state: AppState = { ...initialAppState(), account: ann, syncDecision: options.decision ?? "granted" };
  const logs: string[] = [];
  let clock = Date.parse("2026-01-10T00:00:00.123Z");
  const deps: LearningSyncDeps = {
    files,
    getState: () => state,
    patchState: (patch) => (state = { ...state, ...patch }),
    adoptPersona: (persona) => (state = { ...state, persona, personaPicked: true }),
    readEvents: () => record.readAll(),
    append: (r) => record.append(r),
    appendPulled: (r) => record.append(r),
    remoteFor: (user) =>
      createSyncRemote({
        baseUrl: "https://backend.test/",
        publishableKey: "pk",
        userId: user.id,
        getAccessToken: async () => "token",
        fetch: backend.fetch,
      }),
    bankQuestionIds: async () => new Set(["bank-q"]),
    savePreferences: vi.fn(async () => {}),
    now: () => (clock += 1000),
    log: (message) => logs.push(message),
  };
  const sync = createLearningSync(deps);
  return {
    bridge,
    record,
    backend,
    sync,
    deps,
    logs,
    state: () => state,
    savedState: () => JSON.parse(bridge.files.get(syncStatePath(ann.id)) ?? "null") as Record<string, unknown>,
  };
}

describe("pull and push", () => {
  it("pulls every page, files each event under its own date, moves the cursor and pushes nothing twice", async () => {
    const t = setup();
    for (let i = 0; i < 1000; i += 1) {
      t.backend.add({
        id: `r${i}`,
        ts: `2026-01-0${1 + (i % 3)}T00:00:00.000Z`,
        context: "study",
        type: "answer_recorded",
        task_id: null,
        session_id: null,
        payload: null,
      });
    }
    await t.record.append(event("r5", "2026-01-03T00:00:00Z"));
    await t.record.append(event("mine"));

    await t.sync.sync();

    // 500, 500 and one more page that comes back empty.
    expect(t.backend.pulls()).toHaveLength(3);
    expect(t.backend.pulls().map((request) => request.url.searchParams.get("server_seq"))).toEqual([
      "gt.0",
      "gt.500",
      "gt.1000",
    ]);
    const local = await t.record.readAll();
    expect(local).toHaveLength(1001);
    expect(local.filter((e) => e.id === "r5")).toHaveLength(1);
    expect(t.bridge.files.get(".quill/audit/2026-01-03.jsonl")?.split("\n").filter(Boolean)).toHaveLength(333);
    expect(local.find((e) => e.id === "r0")).toMatchObject({ ts: "2026-01-01T00:00:00Z", payload: {}, taskId: null });
    expect(t.backend.pushes().map((request) => request.body?.p_events.map((e) => e.id))).toEqual([["mine"]]);
    expect(t.savedState()).toMatchObject({ version: 1, cursor: "1000", lastSyncedAt: "2026-01-10T00:00:02.123Z" });
    expect(Object.keys(t.savedState())).toEqual(["version", "cursor", "syncedIds", "lastSyncedAt"]);
    expect(t.state().learningSync).toEqual({
      busy: false,
      lastSyncedAt: "2026-01-10T00:00:02.123Z",
      error: false,
      refused: false,
      setAside: [],
    });

    await t.sync.sync();
    expect(t.backend.pushes()).toHaveLength(1);
    expect(t.backend.pulls().at(-1)?.url.searchParams.get("server_seq")).toBe("gt.1000");
  });

  it("pushes in batches of 500, keeps local-only events home and sends bank questions by reference", async () => {
    const t = setup();
    for (let i = 0; i < 1001; i += 1) await t.record.append(event(`e${String(i).padStart(4, "0")}`));
    await t.record.append(event("tel", undefined, { context: "telemetry" }));
    await t.record.append(event("acct", undefined, { context: "account" }));
    await t.record.append(event("exp", undefined, { context: "backup", type: "backup_exported" }));
    const review = (id: string, questionId: string) =>
      event(id, undefined, {
        context: "review",
        type: "review_item_recorded",
        payload: { question: { id: questionId, part: 5, stem: "long text" }, due: "x" },
      });
    await t.record.append(review("rev-bank", "bank-q"));
    await t.record.append(review("rev-own", "mine-q"));

    await t.sync.sync();

    const batches = t.backend.pushes().map((request) => request.body?.p_events ?? []);
    expect(batches.map((batch) => batch.length)).toEqual([500, 500, 3]);
    const sent = batches.flat();
    expect(sent.map((e) => e.id)).not.toEqual(expect.arrayContaining(["tel"]));
    expect(sent.some((e) => ["tel", "acct", "exp"].includes(String(e.id)))).toBe(false);
    expect(sent.find((e) => e.id === "rev-bank")?.payload).toEqual({
      question: { id: "bank-q", part: 5, ref: "bank" },
      due: "x",
    });
    expect(sent.find((e) => e.id === "rev-own")?.payload).toEqual({
      question: { id: "mine-q", part: 5, stem: "long text" },
      due: "x",
    });
    expect(t.backend.requests[0].url.pathname).toBe("/rest/v1/quill_events");

    // Only local-only events remain: the next sync sends no push at all.
    await t.sync.sync();
    expect(t.backend.pushes()).toHaveLength(3);
  });

  it("skips a bad pulled row with a log line, appends the good ones and still moves the cursor", async () => {
    const t = setup();
    const good = {
      ts: "2026-01-04T08:00:00.250Z",
      context: "study",
      type: "t",
      task_id: null,
      session_id: null,
      payload: {},
    };
    t.backend.add({ ...good, id: "ok-1" });
    t.backend.add({ ...good, id: "" });
    t.backend.add({ ...good, id: "bad-ts", ts: "../../escape" });
    t.backend.add({ ...good, id: "bad-payload", payload: [1] });
    t.backend.add({ ...good, id: "bad-type", type: 7 as unknown as string });
    t.backend.add({ ...good, id: "ok-2" });

    await t.sync.sync();

    expect((await t.record.readAll()).map((e) => e.id)).toEqual(["ok-1", "ok-2"]);
    expect((await t.record.readAll())[0].ts).toBe("2026-01-04T08:00:00.250Z");
    expect(t.logs.filter((line) => line.startsWith("skipped a pulled event"))).toHaveLength(4);
    expect(t.savedState().cursor).toBe("6");
    expect([...t.bridge.files.keys()].filter((path) => path.startsWith(".quill/audit/"))).toEqual([
      ".quill/audit/2026-01-04.jsonl",
    ]);
    expect(t.state().learningSync.error).toBe(false);
  });

  it.each([
    ["pull", 503, /^sync pull failed: 503 x{200}$/],
    ["push", 500, /^sync push failed: 500 refused$/],
    ["push", 400, /^sync push failed: 400 refused$/],
  ] as const)(
    "a failed %s keeps the saved cursor and appends nothing twice on the next try",
    async (kind, status, message) => {
      const t = setup();
      const logged: unknown[] = [];
      t.deps.log = (line, failure) => logged.push(line, failure);
      const sync = createLearningSync(t.deps);
      t.backend.add({
        id: "remote",
        ts: "2026-01-01T00:00:00Z",
        context: "s",
        type: "t",
        task_id: null,
        session_id: null,
        payload: {},
      });
      await t.record.append(event("local"));
      t.backend.fail(kind, status);

      await sync.sync();
      expect(logged[0]).toBe("learning sync failed");
      expect(String((logged[1] as Error).message)).toMatch(message);
      expect(t.bridge.files.has(syncStatePath(ann.id))).toBe(false);
      expect(t.state().learningSync).toMatchObject({ busy: false, error: true, refused: true });

      t.backend.fail(null);
      await sync.sync();
      const ids = (await t.record.readAll()).map((e) => e.id).sort();
      expect(ids).toEqual(["local", "remote"]);
      expect(t.backend.rows.map((row) => row.id).sort()).toEqual(["local", "remote"]);
      // The own push comes after the pull, so it is seen (and recognised) on the next pull.
      expect(t.savedState().cursor).toBe("1");
      expect(t.state().learningSync.error).toBe(false);
    },
  );

  it("sets aside each event the backend refuses as bad data and pushes every other one", async () => {
    const t = setup();
    const ids = Array.from({ length: 1001 }, (_, i) => `e${String(i).padStart(4, "0")}`);
    // Lines an older version wrote, before texts were made storable.
    const lines = ids.map((id) => {
      const note = id === "e0100" ? "nul\u0000" : id === "e0700" ? "lone\uD800" : "fine";
      return JSON.stringify({ ...event(id), payload: { note } });
    });
    t.bridge.files.set(".quill/audit/2026-01-05.jsonl", lines.join("\n") + "\n");

    await t.sync.sync();

    expect(t.backend.rows.map((row) => row.id)).toEqual(ids.filter((id) => id !== "e0100" && id !== "e0700"));
    // Halving finds each refused event in a handful of requests, not one request an event.
    expect(t.backend.pushes().length).toBeLessThan(45);
    expect(t.state().learningSync).toEqual({
      busy: false,
      lastSyncedAt: expect.any(String),
      error: false,
      refused: false,
      setAside: [
        { id: "e0100", type: "answer_recorded", ts: "2026-01-05T10:00:00Z" },
        { id: "e0700", type: "answer_recorded", ts: "2026-01-05T10:00:00Z" },
      ],
    });
    expect(t.savedState().syncedIds).not.toContain("e0100");
    expect((await t.record.readAll()).map((e) => e.id)).toContain("e0700");

    // The next sync offers only the refused two again, and they are set aside again.
    const before = t.backend.pushes().length;
    await t.sync.sync();
    const again = t.backend.pushes().slice(before);
    expect(again[0].body?.p_events.map((e) => e.id)).toEqual(["e0100", "e0700"]);
    expect(t.state().learningSync.setAside.map((e) => e.id)).toEqual(["e0100", "e0700"]);
  });

  it("skips pulled rows whose sequence number cannot follow the cursor, and keeps the cursor in decimal", async () => {
    const t = setup();
    const row = (id: string) => ({
      id,
      ts: "2026-01-04T08:00:00.000Z",
      context: "study",
      type: "t",
      task_id: null,
      session_id: null,
      payload: {},
    });
    t.backend.add(row("ok-1"));
    const fetch = t.backend.fetch;
    const bad: [string, unknown][] = [
      ["huge", 1e21],
      ["max-safe", Number.MAX_SAFE_INTEGER],
      ["negative", -3],
      ["text", "2"],
      ["fraction", 1.5],
      ["repeated", 1],
    ];
    let served = false;
    t.backend.fetch = async (input, init) => {
      const response = await fetch(input, init);
      if (init?.method === "POST" || served) return response;
      served = true;
      const rows = (await response.json()) as object[];
      return Response.json([...rows, ...bad.map(([id, seq]) => ({ ...row(id), server_seq: seq }))]);
    };
    await t.sync.sync();

    expect((await t.record.readAll()).map((e) => e.id)).toEqual(["ok-1"]);
    expect(t.logs.filter((line) => line.startsWith("skipped a pulled row"))).toHaveLength(bad.length);
    expect(t.savedState().cursor).toBe("1");

    // The other computer's later events still arrive.
    t.backend.add(row("ok-2"));
    await t.sync.sync();
    expect((await t.record.readAll()).map((e) => e.id)).toEqual(["ok-1", "ok-2"]);
    expect(t.savedState().cursor).toBe("2");
  });

  it("pulls from the start again after a cursor an older version saved in exponent form", async () => {
    const t = setup({
      files: { [syncStatePath(ann.id)]: JSON.stringify({ version: 1, cursor: "1e+21", syncedIds: [] }) },
    });
    await t.sync.sync();
    expect(t.backend.pulls()[0].url.searchParams.get("server_seq")).toBe("gt.0");
    expect(t.savedState().cursor).toBeNull();
  });

  it("gives up a request that never answers after 15 s, and the next trigger syncs afresh", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout"] });
    try {
      const t = setup();
      await t.record.append(event("local"));
      t.backend.hang(true);
      const hung = t.sync.sync();
      await vi.advanceTimersByTimeAsync(14_999);
      expect(t.state().learningSync.busy).toBe(true);
      await vi.advanceTimersByTimeAsync(1);
      await hung;
      expect(t.state().learningSync).toMatchObject({ busy: false, error: true, refused: false });

      t.backend.hang(false);
      await t.sync.sync();
      expect(t.state().learningSync.error).toBe(false);
      expect(t.backend.rows.map((row) => row.id)).toEqual(["local"]);
    } finally {
      vi.useRealTimers();
    }
  });

  it("does nothing without consent, a user or a remote, and joins a sync already running", async () => {
    const revoked = setup({ decision: "revoked" });
    await revoked.record.append(event("local"));
    await revoked.sync.sync();
    expect(revoked.backend.requests).toEqual([]);

    const noRemote = setup();
    noRemote.deps.remoteFor = () => null;
    await createLearningSync(noRemote.deps).sync();
    expect(noRemote.state().learningSync.busy).toBe(false);

    const t = setup();
    await Promise.all([t.sync.sync(), t.sync.sync()]);
    expect(t.backend.pulls()).toHaveLength(1);
  });

  it("fails without a token before sending anything", async () => {
    const t = setup();
    const logged: unknown[] = [];
    t.deps.log = (_line, failure) => logged.push(failure);
    const remoteFor = t.deps.remoteFor;
    t.deps.remoteFor = (user) => {
      const remote = remoteFor(user);
      return (
        remote &&
        createSyncRemote({
          baseUrl: "https://b.test",
          publishableKey: "pk",
          userId: user.id,
          getAccessToken: async () => null,
          fetch: t.backend.fetch,
        })
      );
    };
    await createLearningSync(t.deps).sync();
    expect(t.backend.requests).toEqual([]);
    expect((logged[0] as Error).message).toBe("not signed in");
  });

  it("takes the persona of a newer pulled choice", async () => {
    const t = setup();
    t.backend.add({
      id: "p",
      ts: "2026-01-06T00:00:00Z",
      context: "persona",
      type: "persona_selected",
      task_id: null,
      session_id: null,
      payload: { personaId: "urania" },
    });
    await t.sync.sync();
    expect(t.state()).toMatchObject({ persona: "urania", personaPicked: true });
    expect(t.deps.savePreferences).toHaveBeenCalledTimes(1);
  });
});

describe("consent", () => {
  it.each([
    ["no sync state here: granted automatically, with an event", {}, "granted", 1],
    ["only this user's state: granted automatically", { [syncStatePath(ann.id)]: "{}" }, "granted", 1],
    ["another user's state: asks", { [syncStatePath("u-bob")]: "{}" }, "undecided", 0],
  ] as const)("%s", async (_name, files, decision, appended) => {
    const t = setup({ files, decision: null });
    await t.sync.decideConsent();
    expect(t.state().syncDecision).toBe(decision);
    const events = await t.record.readAll();
    expect(events).toHaveLength(appended);
    if (appended)
      expect(events[0]).toMatchObject({
        context: "account",
        type: "sync_consent_granted",
        payload: { userId: ann.id },
      });
  });

  it("the newest of the user's own consent events decides, and recording consent syncs when granted", async () => {
    const t = setup({ files: { [syncStatePath("u-bob")]: "{}" }, decision: null });
    const consent = (id: string, type: string, userId: string, ts: string) =>
      event(id, ts, { context: "account", type, payload: { userId } });
    await t.record.append(consent("c1", "sync_consent_granted", ann.id, "2026-01-01T00:00:00Z"));
    await t.record.append(consent("c2", "sync_consent_revoked", ann.id, "2026-01-02T00:00:00Z"));
    await t.record.append(consent("c3", "sync_consent_granted", "u-bob", "2026-01-03T00:00:00Z"));
    await t.sync.decideConsent();
    expect(t.state().syncDecision).toBe("revoked");

    await t.sync.recordConsent(true);
    expect(t.state().syncDecision).toBe("granted");
    await vi.waitFor(() => expect(t.state().learningSync.lastSyncedAt).not.toBeNull());
    expect(t.backend.pulls()).toHaveLength(1);
  });

  it("signed out, the decision is cleared", async () => {
    const t = setup();
    t.deps.getState = () => ({ ...t.state(), account: null });
    const patches: Partial<AppState>[] = [];
    t.deps.patchState = (patch) => patches.push(patch);
    await createLearningSync(t.deps).decideConsent();
    expect(patches).toEqual([{ syncDecision: null }]);
  });
});
