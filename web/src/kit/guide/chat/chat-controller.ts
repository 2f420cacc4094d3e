import type { ExternalSource } from "@/kit/hooks/use-external-state";

export type GuideChatMessage = { id: string; role: "user" | "assistant"; text: string };

/** The reply under way: the text streamed so far and a progress label (possibly empty). */
export type PendingReply = { runId?: string; text: string; stage: string };

export type GuideChatState = {
  open: boolean;
  messages: GuideChatMessage[];
  pending: PendingReply | null;
  /** A failure to show under the conversation, or null. */
  error?: string | null;
  /** A question another screen has prepared for the learner to send; the panel takes it into its input. */
  seed?: string | null;
};

/** The conversation belongs to the tutor side; the panel only reads it and asks for actions. */
export type GuideChatController = {
  state: ExternalSource<GuideChatState>;
  /** The panel does not wait for `send` or `stop`. */
  send: (text: string) => unknown;
  stop: () => unknown;
  reset: () => void;
  close: () => void;
  /** Hands over the current seed and clears it, so it fills the input once. */
  takeSeed?: () => string | null;
};
