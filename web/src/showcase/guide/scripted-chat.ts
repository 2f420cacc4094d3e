import type { GuideChatController } from "@/kit/guide/chat/chat-controller";
import { fakeChat } from "@/kit/guide/testing/fake-chat";

/** The steps of a reply, which the browser test takes one by one. */
export type ReplyScript = {
  stage: (label: string) => void;
  stream: (text: string) => void;
  finish: () => void;
};

/** A chat whose replies advance only when the browser test asks, so nothing depends on timing. */
export function scriptedChat(): { controller: GuideChatController; script: ReplyScript; reopen: () => void } {
  const chat = fakeChat({ open: true });
  let count = 0;
  const nextId = () => `m-${count++}`;
  const pending = () => chat.current().pending ?? { text: "", stage: "" };
  const controller: GuideChatController = {
    ...chat.controller,
    send: (text) => {
      chat.update({
        messages: [...chat.current().messages, { id: nextId(), role: "user", text }],
        pending: { text: "", stage: "" },
      });
    },
    stop: () => chat.update({ pending: null }),
    reset: () => chat.update({ messages: [], pending: null }),
  };
  const script: ReplyScript = {
    stage: (label) => chat.update({ pending: { ...pending(), stage: label } }),
    stream: (text) => chat.update({ pending: { ...pending(), text: pending().text + text } }),
    finish: () =>
      chat.update({
        messages: [...chat.current().messages, { id: nextId(), role: "assistant", text: pending().text }],
        pending: null,
      }),
  };
  return { controller, script, reopen: () => chat.update({ open: true }) };
}
