// What the page sends to the cloud backend's REST interface and storage and what it relies on in
// the answers: the push of study-record events, the paged pull of the user's rows, and the public
// audio path. Sign-in goes through the backend's own auth client instead.
import { z } from "zod";

export const pageSize = 500;
/** How long one request to the backend, its answer included, may take before it is given up. */
export const requestTimeLimitMs = 15_000;
export const pushPath = "/rest/v1/rpc/quill_push_events";
export const eventsPath = "/rest/v1/quill_events";
export const publicAudioPrefix = "/storage/v1/object/public/content-images/";
const pulledColumns = "id,ts,context,type,task_id,session_id,payload,server_seq";

/** An event as it is pushed. */
export const RemoteRecord = z.object({
  id: z.string(),
  ts: z.string(),
  context: z.string(),
  type: z.string(),
  taskId: z.string().nullable(),
  sessionId: z.string().nullable(),
  payload: z.record(z.string(), z.unknown()),
});
export type RemoteRecord = z.infer<typeof RemoteRecord>;

/** A row of the user's copy as it is pulled, numbered by the backend in increasing order. */
export const RemoteRow = z.object({
  id: z.string(),
  ts: z.string(),
  context: z.string(),
  type: z.string(),
  task_id: z.string().nullable(),
  session_id: z.string().nullable(),
  payload: z.record(z.string(), z.unknown()).nullable(),
  server_seq: z.number(),
});
export type RemoteRow = z.infer<typeof RemoteRow>;
export const RemotePage = z.array(RemoteRow);

/** The headers of every REST request. */
export function restHeaders(publishableKey: string, accessToken: string): Record<string, string> {
  return { apikey: publishableKey, Authorization: `Bearer ${accessToken}`, "Content-Type": "application/json" };
}

export function pushBody(events: RemoteRecord[]): string {
  return JSON.stringify({ p_events: events });
}

/** The query of one pulled page: the user's rows after `afterSeq`, oldest first. */
export function pullQuery(userId: string, afterSeq: number): URLSearchParams {
  return new URLSearchParams({
    select: pulledColumns,
    user_id: `eq.${userId}`,
    server_seq: `gt.${afterSeq}`,
    order: "server_seq.asc",
    limit: String(pageSize),
  });
}
