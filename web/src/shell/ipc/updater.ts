// The shell's self-updater plug-in. Load lazily; use inside the shell.
import { z } from "zod";
import { Channel } from "./channel";
import { shellInternals } from "./internals";

/** What the download reports while it runs; "Finished" once the file is complete. */
export type DownloadEvent =
  | { event: "Started"; contentLength: number | null }
  | { event: "Progress"; chunkLength: number }
  | { event: "Finished" };

export interface ShellUpdate {
  version: string;
  body: string | null;
  date: string | null;
  /** Downloads, verifies and installs the update; rejects with the shell's error text. */
  downloadAndInstall(onEvent: (event: DownloadEvent) => void): Promise<void>;
}

const Found = z.object({
  rid: z.number().int(),
  version: z.string().min(1),
  body: z.string().nullish(),
  date: z.string().nullish(),
});

const length = z.number().nonnegative().nullish();
const Message = z.object({
  event: z.string(),
  data: z.object({ contentLength: length, chunkLength: length }).partial().nullish(),
});

// Each message is one event as JSON text; an unknown or unreadable one is skipped.
function downloadEvent(text: unknown): DownloadEvent | null {
  let raw: unknown = text;
  if (typeof text === "string") {
    try {
      raw = JSON.parse(text);
    } catch {
      return null;
    }
  }
  const message = Message.safeParse(raw);
  if (!message.success) return null;
  const data = message.data.data ?? {};
  switch (message.data.event) {
    case "Started":
      return { event: "Started", contentLength: data.contentLength ?? null };
    case "Progress":
      return { event: "Progress", chunkLength: data.chunkLength ?? 0 };
    case "Finished":
      return { event: "Finished" };
    default:
      return null;
  }
}

/** Asks the update feed for a newer version; null when the running one is the latest. */
export async function checkForUpdate(timeoutMs: number): Promise<ShellUpdate | null> {
  const answer = await shellInternals().invoke("plugin:updater|check", { timeout: timeoutMs });
  if (answer === null || answer === undefined) return null;
  const found = Found.parse(answer);
  return {
    version: found.version,
    body: found.body ?? null,
    date: found.date ?? null,
    async downloadAndInstall(onEvent) {
      const channel = new Channel();
      channel.onmessage = (text) => {
        const event = downloadEvent(text);
        if (event) onEvent(event);
      };
      await shellInternals().invoke("plugin:updater|download_and_install", { rid: found.rid, onEvent: channel });
    },
  };
}
