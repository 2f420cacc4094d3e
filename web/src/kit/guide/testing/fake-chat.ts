import type { GuideChatController, GuideChatState } from "@/kit/guide/chat/chat-controller";

/** A chat controller over a plain state that a test (or the showcase) drives by hand. */
export function fakeChat(initial: Partial<GuideChatState> = {}) {
  let state: GuideChatState = { open: true, messages: [], pending: null, error: null, seed: null, ...initial };
  const listeners = new Set<() => void>();
  const sent: string[] = [];
  const calls: string[] = [];
  const update = (change: Partial<GuideChatState>) => {
    state = { ...state, ...change };
    listeners.forEach((listener) => listener());
  };
  const controller: GuideChatController = {
    state: {
      getState: () => state,
      subscribe: (listener) => {
        listeners.add(listener);
        return () => listeners.delete(listener);
      },
    },
    send: (text) => {
      sent.push(text);
    },
    stop: () => calls.push("stop"),
    reset: () => calls.push("reset"),
    close: () => {
      calls.push("close");
      update({ open: false });
    },
    takeSeed: () => {
      const seed = state.seed ?? null;
      update({ seed: null });
      return seed;
    },
  };
  return { controller, sent, calls, update, current: () => state };
}
