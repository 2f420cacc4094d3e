import { ownStateEvents } from "@/shell/store/testing/ownStateEvents";
import { announcementsChanges } from "./announcementsSlice";
import { describe, expect, it, vi } from "vitest";
import { createDataFiles } from "@/shell/files/dataFiles";
import { createMemoryBridge } from "@/shell/files/testing/memoryBridge";
import { initialAppState, type AppState } from "@/shell/store/appState";
import type { EventRecord } from "@/record/eventRecord";
import {
  announcementsCachePath,
  createAnnouncementsService,
  parseAnnouncements,
  unreadCount,
  visibleAnnouncements,
} from "./announcements";

const item = (id: string, extra: Record<string, unknown> = {}) => ({
  id,
  title: `title ${id}`,
  publishedAt: "2026-01-01T00:00:00Z",
  ...extra,
});

function setup(
  options: { respond?: (url: string) => Response | Promise<Response>; files?: Record<string, string> } = {},
) {
  const bridge = createMemoryBridge(options.files ?? {});
  let state: AppState = initialAppState();
  const urls: string[] = [];
  const appended: EventRecord[] = [];
  const savePreferences = vi.fn(async () => {});
  const service = createAnnouncementsService({
    baseUrl: "https://web.test",
    fetch: async (url) => {
      urls.push(url);
      return options.respond ? options.respond(url) : Response.json({ items: [item("a")] });
    },
    files: createDataFiles(bridge.invoke),
    locale: () => state.locale,
    mock: () => undefined,
    getState: () => state,
    events: ownStateEvents(announcementsChanges, { get: () => state, set: (next) => (state = next) }),
    savePreferences,
    append: async (record) => {
      appended.push(record);
    },
  });
  return {
    service,
    bridge,
    urls,
    appended,
    savePreferences,
    state: () => state,
    setState: (patch: Partial<AppState>) => (state = { ...state, ...patch }),
  };
}

describe("parsing announcements", () => {
  it("keeps only https links, defaults the optional fields and skips items without id, title or time", () => {
    const list = parseAnnouncements({
      items: [
        item("plain"),
        item("http", { linkUrl: "http://example.test/a", linkLabel: "open", level: "important", body: "b" }),
        item("https", { linkUrl: "https://example.test/a", linkLabel: 3, endsAt: "2026-02-01T00:00:00Z" }),
        { id: "no-title", publishedAt: "2026-01-01T00:00:00Z" },
        { id: 4, title: "x", publishedAt: "2026-01-01T00:00:00Z" },
        "junk",
      ],
    });
    expect(list).toEqual([
      { ...item("plain"), body: "", level: "info", linkUrl: null, linkLabel: null, endsAt: null },
      { ...item("http"), body: "b", level: "important", linkUrl: null, linkLabel: null, endsAt: null },
      {
        ...item("https"),
        body: "",
        level: "info",
        linkUrl: "https://example.test/a",
        linkLabel: null,
        endsAt: "2026-02-01T00:00:00Z",
      },
    ]);
    expect(parseAnnouncements({ items: "nope" })).toEqual([]);
    expect(parseAnnouncements(null)).toEqual([]);
  });
});

describe("the visible list", () => {
  const now = Date.parse("2026-03-01T00:00:00Z");
  const list = parseAnnouncements({
    items: [
      item("old", { publishedAt: "2026-01-01T00:00:00Z" }),
      item("new", { publishedAt: "2026-02-01T00:00:00Z" }),
      item("future", { publishedAt: "2026-04-01T00:00:00Z" }),
      item("ended", { endsAt: "2026-02-15T00:00:00Z" }),
      item("running", { publishedAt: "2026-01-15T00:00:00Z", endsAt: "2026-03-02T00:00:00Z" }),
      item("bad-end", { endsAt: "soon" }),
      item("bad-time", { publishedAt: "yesterday" }),
    ],
  });

  it("shows published, unended items newest first and counts the unread among them", () => {
    expect(visibleAnnouncements(list, now).map((a) => a.id)).toEqual(["new", "running", "old"]);
    expect(unreadCount(list, ["old", "future", "ended"], now)).toBe(2);
  });
});

describe("refreshing", () => {
  it.each([
    ["ja", "https://web.test/api/announcements"],
    ["zh-TW", "https://web.test/api/announcements?lang=zh-TW"],
  ] as const)("locale %s requests %s", async (locale, url) => {
    const t = setup();
    t.setState({ locale });
    await t.service.refreshAnnouncements();
    expect(t.urls).toEqual([url]);
  });

  it("caches a good list and falls back to it, then to nothing, when the service fails", async () => {
    const good = setup();
    await good.service.refreshAnnouncements();
    expect(good.state().announcements.map((a) => a.id)).toEqual(["a"]);
    const cache = good.bridge.files.get(announcementsCachePath);
    expect(JSON.parse(cache ?? "null")).toEqual({ items: good.state().announcements });

    const offline = setup({
      respond: () => new Response("down", { status: 503 }),
      files: { [announcementsCachePath]: cache ?? "" },
    });
    offline.setState({ announcements: [] });
    await offline.service.refreshAnnouncements();
    expect(offline.state().announcements.map((a) => a.id)).toEqual(["a"]);

    const bare = setup({ respond: () => Promise.reject(new TypeError("network")) });
    bare.setState({ announcements: good.state().announcements });
    await bare.service.refreshAnnouncements();
    expect(bare.state().announcements).toEqual([]);
  });

  it("fails a non-2xx fetch with the status", async () => {
    const t = setup({ respond: () => new Response("", { status: 404 }) });
    await expect(t.service.fetchAnnouncements()).rejects.toThrow("announcements 404");
  });
});

describe("marking read", () => {
  it("keeps the last 200 ids, saves the preferences and records only the new ids once", async () => {
    const t = setup();
    const old = Array.from({ length: 205 }, (_, i) => `old-${i}`);
    t.setState({ announcementsRead: old });
    await t.service.markRead(["old-3", "n1", "n2", "n3", "n1"]);
    const read = t.state().announcementsRead;
    expect(read).toHaveLength(200);
    expect(read.slice(0, 1)).toEqual(["old-8"]);
    expect(read.slice(-3)).toEqual(["n1", "n2", "n3"]);
    expect(t.savePreferences).toHaveBeenCalledTimes(1);
    expect(t.appended).toMatchObject([
      {
        context: "announcement",
        type: "announcements_read",
        taskId: null,
        sessionId: null,
        payload: { ids: ["n1", "n2", "n3"] },
      },
    ]);

    await t.service.markRead(["n2", "old-9"]);
    expect(t.appended).toHaveLength(1);
    expect(t.savePreferences).toHaveBeenCalledTimes(1);
  });
});
