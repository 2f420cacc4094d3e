// The backend's side of the study-record sync: batched pushes through the push procedure and a
// paged pull of the user's rows after a cursor.
import {
  eventsPath,
  pageSize,
  pullQuery,
  pushBody,
  pushPath,
  requestTimeLimitMs,
  restHeaders,
  type RemoteRecord,
} from "@/shell/services/cloudBackend";
import { withTimeLimit } from "@/shell/services/timeLimit";

export interface PulledEvents {
  /** The pulled rows as records, in server order; not yet checked. */
  events: unknown[];
  /** Rows left out because their sequence number cannot follow the cursor. */
  skipped: unknown[];
  cursor: string | null;
}

export interface PushOutcome {
  /** Events the backend refuses as bad data, each found by splitting its batch; the rest were stored. */
  refused: RemoteRecord[];
}

export interface SyncRemote {
  push(events: RemoteRecord[]): Promise<PushOutcome>;
  pullSince(cursor: string | null): Promise<PulledEvents>;
}

export interface SyncRemoteOptions {
  baseUrl: string;
  publishableKey: string;
  userId: string;
  getAccessToken: () => Promise<string | null>;
  fetch: (input: string, init?: RequestInit) => Promise<Response>;
}

/** An answer of the backend other than success, as opposed to a request that never got one. */
export class SyncRefusal extends Error {
  constructor(
    message: string,
    readonly status: number,
    readonly code: string | null,
  ) {
    super(message);
  }

  /** The database refused the data itself (a data exception or a broken constraint). */
  get isBadData(): boolean {
    return this.status === 400 && /^2[23]/.test(this.code ?? "");
  }
}

/** A parsable time in ISO form, with a fraction of exactly zero dropped so it reads as a time text. */
export function normaliseTs(ts: unknown): unknown {
  if (typeof ts !== "string") return ts;
  const time = Date.parse(ts);
  if (Number.isNaN(time)) return ts;
  return new Date(time).toISOString().replace(/\.000Z$/, "Z");
}

/** The saved cursor as a number; anything but a decimal whole number starts from the beginning. */
export function cursorNumber(cursor: string | null): number {
  if (cursor === null || !/^\d+$/.test(cursor)) return 0;
  const seq = Number(cursor);
  return Number.isSafeInteger(seq) ? seq : 0;
}

/**
 * Whether a row's number may move the cursor on from `after`: a whole number above it, short of the
 * largest safe integer, so that a later row can always follow and the cursor is written in decimal.
 */
function followsCursor(seq: unknown, after: number): seq is number {
  return typeof seq === "number" && Number.isSafeInteger(seq) && seq > after && seq < Number.MAX_SAFE_INTEGER;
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

async function refusal(kind: "push" | "pull", response: Response): Promise<SyncRefusal> {
  const body = await response.text().catch(() => "");
  let code: string | null = null;
  try {
    const parsed: unknown = JSON.parse(body);
    const field = (parsed as { code?: unknown } | null)?.code;
    if (typeof field === "string") code = field;
  } catch {
    // not the database's error object
  }
  return new SyncRefusal(`sync ${kind} failed: ${response.status} ${body.slice(0, 200)}`.trim(), response.status, code);
}

export function createSyncRemote(options: SyncRemoteOptions): SyncRemote {
  const baseUrl = options.baseUrl.replace(/\/+$/, "");
  const fetch = withTimeLimit(options.fetch, requestTimeLimitMs);

  async function headers(): Promise<Record<string, string>> {
    const token = await options.getAccessToken();
    if (!token) throw new Error("not signed in");
    return restHeaders(options.publishableKey, token);
  }

  async function pushBatch(batch: RemoteRecord[]): Promise<void> {
    const response = await fetch(`${baseUrl}${pushPath}`, {
      method: "POST",
      headers: await headers(),
      body: pushBody(batch),
    });
    if (!response.ok) throw await refusal("push", response);
  }

  /** Pushes the batch; a batch refused as bad data is halved until the refused events stand alone. */
  async function pushSplitting(batch: RemoteRecord[], refused: RemoteRecord[]): Promise<void> {
    try {
      await pushBatch(batch);
    } catch (failure) {
      if (!(failure instanceof SyncRefusal && failure.isBadData)) throw failure;
      if (batch.length === 1) {
        refused.push(batch[0]);
        return;
      }
      const half = Math.ceil(batch.length / 2);
      await pushSplitting(batch.slice(0, half), refused);
      await pushSplitting(batch.slice(half), refused);
    }
  }

  return {
    async push(events) {
      const refused: RemoteRecord[] = [];
      for (let start = 0; start < events.length; start += pageSize) {
        await pushSplitting(events.slice(start, start + pageSize), refused);
      }
      return { refused };
    },
    async pullSince(cursor) {
      let seq = cursorNumber(cursor);
      const events: unknown[] = [];
      const skipped: unknown[] = [];
      for (;;) {
        const response = await fetch(`${baseUrl}${eventsPath}?${pullQuery(options.userId, seq).toString()}`, {
          headers: await headers(),
        });
        if (!response.ok) throw await refusal("pull", response);
        const rows: unknown = await response.json();
        const page = Array.isArray(rows) ? rows : [];
        const before = seq;
        for (const row of page) {
          const rowSeq = (row as { server_seq?: unknown } | null)?.server_seq;
          if (!followsCursor(rowSeq, seq)) {
            skipped.push(row);
            continue;
          }
          events.push(eventOfRow(row));
          seq = rowSeq;
        }
        // A full page that moved nothing on would be asked for again and again.
        if (page.length < pageSize || seq === before) break;
      }
      return { events, skipped, cursor: seq > 0 ? String(seq) : null };
    },
  };
}
