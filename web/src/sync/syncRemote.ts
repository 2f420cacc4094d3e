// The backend's side of the study-record sync: batched pushes through the push procedure and a
// paged pull of the user's rows after a cursor.
import {
  eventsPath,
  pageSize,
  pullQuery,
  pushBody,
  pushPath,
  restHeaders,
  type RemoteRecord,
} from "@/shell/services/cloudBackend";

export interface PulledEvents {
  /** The pulled rows as records, in server order; not yet checked. */
  events: unknown[];
  cursor: string | null;
}

export interface SyncRemote {
  push(events: RemoteRecord[]): Promise<void>;
  pullSince(cursor: string | null): Promise<PulledEvents>;
}

export interface SyncRemoteOptions {
  baseUrl: string;
  publishableKey: string;
  userId: string;
  getAccessToken: () => Promise<string | null>;
  fetch: (input: string, init?: RequestInit) => Promise<Response>;
}

/** A parsable time in ISO form, with a fraction of exactly zero dropped so it reads as a time text. */
export function normaliseTs(ts: unknown): unknown {
  if (typeof ts !== "string") return ts;
  const time = Date.parse(ts);
  if (Number.isNaN(time)) return ts;
  return new Date(time).toISOString().replace(/\.000Z$/, "Z");
}

function eventOfRow(row: unknown): unknown {
  if (typeof row !== "object" || row === null || Array.isArray(row)) return row;
  const { task_id, session_id, server_seq: _seq, payload, ts, ...rest } = row as Record<string, unknown>;
  return {
    ...rest,
    ts: normaliseTs(ts),
    taskId: task_id ?? null,
    sessionId: session_id ?? null,
    payload: payload ?? {},
  };
}

async function failure(kind: "push" | "pull", response: Response): Promise<Error> {
  const body = await response.text().catch(() => "");
  return new Error(`sync ${kind} failed: ${response.status} ${body.slice(0, 200)}`.trim());
}

export function createSyncRemote(options: SyncRemoteOptions): SyncRemote {
  const baseUrl = options.baseUrl.replace(/\/+$/, "");

  async function headers(): Promise<Record<string, string>> {
    const token = await options.getAccessToken();
    if (!token) throw new Error("not signed in");
    return restHeaders(options.publishableKey, token);
  }

  return {
    async push(events) {
      for (let start = 0; start < events.length; start += pageSize) {
        const response = await options.fetch(`${baseUrl}${pushPath}`, {
          method: "POST",
          headers: await headers(),
          body: pushBody(events.slice(start, start + pageSize)),
        });
        if (!response.ok) throw await failure("push", response);
      }
    },
    async pullSince(cursor) {
      let seq = cursor === null ? 0 : Number(cursor);
      if (!Number.isFinite(seq)) seq = 0;
      const events: unknown[] = [];
      for (;;) {
        const response = await options.fetch(`${baseUrl}${eventsPath}?${pullQuery(options.userId, seq).toString()}`, {
          headers: await headers(),
        });
        if (!response.ok) throw await failure("pull", response);
        const rows: unknown = await response.json();
        const page = Array.isArray(rows) ? rows : [];
        for (const row of page) {
          events.push(eventOfRow(row));
          const rowSeq = (row as { server_seq?: unknown } | null)?.server_seq;
          if (typeof rowSeq === "number" && rowSeq > seq) seq = rowSeq;
        }
        if (page.length < pageSize) break;
      }
      return { events, cursor: seq > 0 ? String(seq) : cursor };
    },
  };
}
