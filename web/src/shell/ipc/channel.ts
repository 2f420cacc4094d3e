import { shellInternals } from "./internals";

/**
 * A one-way channel from a running command back to the page. Put it into the argument
 * object under the command's channel key; messages reach `onmessage` in send order.
 * Creating one fails outside the desktop shell.
 */
export class Channel {
  readonly id: number;
  onmessage: (message: string) => void = () => {};

  constructor() {
    this.id = shellInternals().openChannel((message) => this.onmessage(message));
  }

  /** How the channel travels inside the JSON of a call. */
  toJSON(): { __quillChannel: number } {
    return { __quillChannel: this.id };
  }
}

/** Creates a channel for one call; none exists outside the desktop shell. */
export type OpenChannel = (onmessage: (message: string) => void) => Channel | undefined;

/** A channel delivering to `onmessage`, or undefined where no shell can carry one. */
export function tryChannel(onmessage: (message: string) => void): Channel | undefined {
  try {
    const channel = new Channel();
    channel.onmessage = onmessage;
    return channel;
  } catch {
    return undefined;
  }
}
