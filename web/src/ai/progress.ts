import { tryChannel, type OpenChannel } from "@/shell/ipc/channel";

/** One message of a chat turn's progress channel. */
export type ProgressMessage =
  { kind: "stage"; label: string } | { kind: "delta"; text: string } | { kind: "tool"; name: string };

export type ProgressCallback = (message: ProgressMessage) => void;

export type { OpenChannel };

export const openShellChannel: OpenChannel = tryChannel;

/** Hands each message on as a parsed object; a message that is not JSON is dropped. */
export function progressReader(onProgress: ProgressCallback | undefined): (message: string) => void {
  return (message) => {
    let parsed: unknown;
    try {
      parsed = JSON.parse(message);
    } catch {
      return;
    }
    onProgress?.(parsed as ProgressMessage);
  };
}

/** The channel argument under `key`, left out when no channel could be created. */
export function channelArg(open: OpenChannel, key: string, onmessage: (message: string) => void) {
  const channel = open(onmessage);
  return channel ? { [key]: channel } : {};
}
