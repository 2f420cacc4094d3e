// The words of the chat pieces that the guide, the tutor chat, the goal advice and the debrief room
// share; the application's override table gives their Japanese and its translations.
import { KitTexts } from "@/kit/text/kit-text";

export const useChatText = KitTexts(
  "chat",
  {
    keys: "Enter で送信・Shift+Enter で改行",
    label: "メッセージ",
    model: "使うモデル",
    defaultModel: "モデル: 既定",
    mic: "音声入力",
    micHint: "話して入力",
    micStop: "停止",
    stop: "停止",
    send: "送信",
    jumpToBottom: "いちばん下へ",
    thinking: "考え中…",
    copy: "コピー",
    copied: "✓ コピー済",
    rateUp: "役に立った",
    rateDown: "いまひとつ",
    rated: "ありがとうございます",
  },
  {
    keys: "Enter to send · Shift+Enter for a new line",
    label: "Message",
    model: "Model",
    defaultModel: "Model: Default",
    mic: "Voice input",
    micHint: "Speak to type",
    micStop: "Stop listening",
    stop: "Stop",
    send: "Send",
    jumpToBottom: "Jump to bottom",
    thinking: "Thinking…",
    copy: "Copy",
    copied: "Copied",
    rateUp: "Helpful",
    rateDown: "Not helpful",
    rated: "Thanks",
  },
);
