// Short notices from the maker's web service: fetched at start-up and every half hour, the last good
// list kept on disk for offline starts, and the ids the learner has seen kept in the preferences.
import { createEventRecord, type EventRecord } from "@/record/eventRecord";
import { AnnouncementsAnswer, webServicePaths } from "@/shell/services/webService";
import type { DataFiles } from "@/shell/files/dataFiles";
import type { Announcement, AppState } from "@/shell/store/appState";
import type { AnnouncementsEvents } from "./announcementsSlice";

export const announcementsCachePath = ".quill/announcements/latest.json";
/** Read ids are trimmed to the newest this many. */
export const readIdsKept = 200;

declare global {
  interface Window {
    __quillAnnouncementsMock?: () => unknown;
  }
}

function isText(value: unknown): value is string {
  return typeof value === "string";
}

/** One source item, or null when it lacks a text id, title or publication time. */
function announcementOf(item: unknown): Announcement | null {
  if (typeof item !== "object" || item === null) return null;
  const source = item as Record<string, unknown>;
  if (!isText(source.id) || !isText(source.title) || !isText(source.publishedAt)) return null;
  // Only https links survive, so no other scheme can ever be opened from a notice.
  const linkUrl = isText(source.linkUrl) && source.linkUrl.startsWith("https://") ? source.linkUrl : null;
  return {
    id: source.id,
    title: source.title,
    publishedAt: source.publishedAt,
    body: isText(source.body) ? source.body : "",
    level: source.level === "important" ? "important" : "info",
    linkUrl,
    linkLabel: linkUrl !== null && isText(source.linkLabel) ? source.linkLabel : null,
    endsAt: isText(source.endsAt) ? source.endsAt : null,
  };
}

/** Reads an answer (or the cache) of the form `{ items: [...] }`; malformed items are skipped. */
export function parseAnnouncements(answer: unknown): Announcement[] {
  return AnnouncementsAnswer.parse(answer)
    .items.map(announcementOf)
    .filter((item): item is Announcement => item !== null);
}

/** The announcements to show at `now`: published, not ended, newest first. */
export function visibleAnnouncements(list: Announcement[], now: number): Announcement[] {
  return list
    .filter((item) => {
      const published = Date.parse(item.publishedAt);
      if (Number.isNaN(published) || published > now) return false;
      if (item.endsAt === null) return true;
      const ends = Date.parse(item.endsAt);
      return !Number.isNaN(ends) && ends > now;
    })
    .sort((a, b) => (a.publishedAt < b.publishedAt ? 1 : a.publishedAt > b.publishedAt ? -1 : 0));
}

export function unreadCount(list: Announcement[], read: string[], now: number): number {
  const seen = new Set(read);
  return visibleAnnouncements(list, now).filter((item) => !seen.has(item.id)).length;
}

export interface AnnouncementsDeps {
  baseUrl: string;
  fetch: (input: string) => Promise<Response>;
  files: DataFiles;
  locale: () => string;
  /** The window test hook, when present, replaces the fetch. */
  mock: () => (() => unknown) | undefined;
  getState: () => AppState;
  events: AnnouncementsEvents;
  savePreferences: () => Promise<void>;
  append: (record: EventRecord) => Promise<unknown>;
}

export interface AnnouncementsService {
  fetchAnnouncements(): Promise<Announcement[]>;
  refreshAnnouncements(): Promise<void>;
  markRead(ids: string[]): Promise<void>;
}

export function createAnnouncementsService(deps: AnnouncementsDeps): AnnouncementsService {
  async function fetchAnnouncements(): Promise<Announcement[]> {
    const mock = deps.mock();
    if (mock) return parseAnnouncements({ items: await mock() });
    const locale = deps.locale();
    const query = locale && locale !== "ja" ? `?lang=${encodeURIComponent(locale)}` : "";
    const response = await deps.fetch(`${deps.baseUrl}${webServicePaths.announcements}${query}`);
    if (!response.ok) throw new Error(`announcements ${response.status}`);
    return parseAnnouncements(await response.json());
  }

  async function cachedAnnouncements(): Promise<Announcement[]> {
    try {
      return parseAnnouncements(JSON.parse(await deps.files.readText(announcementsCachePath)));
    } catch {
      return [];
    }
  }

  return {
    fetchAnnouncements,
    async refreshAnnouncements() {
      let list: Announcement[];
      try {
        list = await fetchAnnouncements();
        await deps.files.writeText(announcementsCachePath, JSON.stringify({ items: list })).catch(() => {});
      } catch {
        list = await cachedAnnouncements();
      }
      deps.events.announcementsListed(list);
    },
    async markRead(ids) {
      const old = deps.getState().announcementsRead;
      const fresh = [...new Set(ids.filter((id) => !old.includes(id)))];
      if (fresh.length === 0) return;
      const merged = [...new Set([...old, ...fresh])].slice(-readIdsKept);
      deps.events.announcementsRead(merged);
      await deps.savePreferences();
      const record = createEventRecord({
        context: "announcement",
        type: "announcements_read",
        taskId: null,
        sessionId: null,
        payload: { ids: fresh },
      });
      await deps.append(record).catch(() => {});
    },
  };
}
