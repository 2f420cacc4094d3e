import { withTimeLimit } from "@/shell/services/timeLimit";
import { telemetryOutcome, webServicePaths } from "@/shell/services/webService";
import type { Sender, SendResult } from "./telemetryClient";

const SEND_TIMEOUT_MS = 15_000;

const results = { delivered: "ok", discarded: "drop", kept: "retry" } as const satisfies Record<string, SendResult>;

/** Posts each batch to the web service; an abort after 15 s or a network failure keeps the batch. */
export function createHttpSender(baseUrl: string, fetcher: typeof fetch = (input, init) => fetch(input, init)): Sender {
  const send = withTimeLimit(fetcher, SEND_TIMEOUT_MS);
  return async (envelope) => {
    try {
      const answer = await send(`${baseUrl}${webServicePaths.telemetry}`, {
        method: "POST",
        headers: { "content-type": "application/json" },
        body: JSON.stringify(envelope),
      });
      return results[telemetryOutcome(answer.status)];
    } catch {
      return "retry";
    }
  };
}
