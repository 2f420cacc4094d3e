import { telemetryOutcome, webServicePaths } from "@/shell/services/webService";
import type { Sender, SendResult } from "./telemetryClient";

const SEND_TIMEOUT_MS = 15_000;

const results = { delivered: "ok", discarded: "drop", kept: "retry" } as const satisfies Record<string, SendResult>;

/** Posts each batch to the web service; an abort after 15 s or a network failure keeps the batch. */
export function createHttpSender(baseUrl: string, fetcher: typeof fetch = (input, init) => fetch(input, init)): Sender {
  return async (envelope) => {
    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), SEND_TIMEOUT_MS);
    try {
      const answer = await fetcher(`${baseUrl}${webServicePaths.telemetry}`, {
        method: "POST",
        headers: { "content-type": "application/json" },
        body: JSON.stringify(envelope),
        signal: abort.signal,
      });
      return results[telemetryOutcome(answer.status)];
    } catch {
      return "retry";
    } finally {
      clearTimeout(timer);
    }
  };
}
