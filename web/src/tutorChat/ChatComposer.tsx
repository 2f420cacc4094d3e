// Where the learner writes to the AI: the kit's chat input that grows with its text, with speech input
// where the web view can listen and the model picker in its button row.
import { useRef, useState } from "react";
import { Mic } from "lucide-react";
import { cn, useSpeechInput } from "@/kit";
import { ChatInput } from "@/kit/guide/chat/chat-input";
import { useChatText } from "@/kit/guide/chat/chat-text";
import { markText, translate } from "@/i18n/translate";
import type { ListedModel } from "@/ai/models";
import { ModelOptions } from "@/aiSetup/AiModelsCard";

export const composerMaxHeight = 240;
export const defaultPlaceholder = markText("メッセージを入力 (Enter で送信 / Shift+Enter で改行)");

/** The learner's model as the composer's picker shows and changes it. */
export interface ModelPick {
  value: string;
  /** ChatGPT's models, or null where ChatGPT cannot answer. */
  gptModels: readonly ListedModel[] | null;
  onChange(model: string): void;
}

export interface ComposerProps {
  /** Takes the text; false hands it back to the input. */
  onSend(text: string): boolean;
  onStop?: () => void;
  pending: boolean;
  disabled: boolean;
  placeholder: string;
  testId: string;
  mic: boolean;
  micLang: string;
  model?: ModelPick;
}

export function Composer({
  onSend,
  onStop,
  pending,
  disabled,
  placeholder,
  testId,
  mic,
  micLang,
  model,
}: ComposerProps) {
  const words = useChatText();
  const [text, setText] = useState("");
  const input = useRef<HTMLTextAreaElement>(null);
  const speech = useSpeechInput(micLang, (heard) => setText((typed) => (typed ? `${typed} ${heard}` : heard)));

  const send = () => {
    if (!text.trim() || pending || disabled) return;
    const sent = text;
    setText("");
    if (!onSend(sent)) setText(sent);
  };

  const tools = (
    <>
      {model && (
        <select
          className="vu-model-chip"
          data-testid="composer-model"
          aria-label={words("model")}
          value={model.value}
          onChange={(event) => model.onChange(event.target.value)}
        >
          <ModelOptions
            value={model.value}
            gptModels={model.gptModels}
            withDefault
            defaultLabel={words("defaultModel")}
          />
        </select>
      )}
      {mic && !speech.supported && (
        <span className="vu-composer-note text-muted-foreground" data-testid={`${testId}-mic-unavailable`}>
          {translate(micUnavailableText)}
        </span>
      )}
      <span style={{ flex: 1 }} />
      {mic && speech.supported && (
        <button
          type="button"
          className={cn("vu-round vu-mic", speech.listening && "on")}
          data-testid={`${testId}-mic`}
          aria-label={speech.listening ? words("micStop") : words("mic")}
          title={speech.listening ? words("micStop") : words("micHint")}
          aria-pressed={speech.listening}
          disabled={disabled}
          onClick={speech.toggle}
        >
          <Mic size={14} aria-hidden="true" />
        </button>
      )}
    </>
  );

  return (
    <ChatInput
      inputRef={input}
      value={text}
      onChange={setText}
      onSubmit={send}
      onStop={onStop}
      pending={pending}
      disabled={disabled}
      lockText
      placeholder={placeholder}
      labels={{ input: words("label"), send: words("send"), stop: words("stop"), keys: words("keys") }}
      testIds={{ form: "composer", input: testId, send: `${testId}-send`, stop: `${testId}-stop` }}
      className="vu-composer"
      rows={1}
      maxHeight={composerMaxHeight}
      tools={tools}
    />
  );
}

export const micUnavailableText = markText("この画面では音声入力を使えません。キーボードで入力してください。");

export interface ChatComposerProps {
  onSubmit(text: string): void;
  blocked?: boolean;
  busy?: boolean;
  placeholder?: string;
  testId?: string;
  enableMic?: boolean;
  micLang?: string;
  model?: ModelPick;
}

/** The composer as the screens use it: no stop action, so sending simply waits while a turn runs. */
export function ChatComposer({
  onSubmit,
  blocked = false,
  busy = false,
  placeholder,
  testId = "chat-composer",
  enableMic = false,
  micLang = "en-US",
  model,
}: ChatComposerProps) {
  return (
    <Composer
      onSend={(text) => {
        if (!text.trim()) return false;
        onSubmit(text);
        return true;
      }}
      pending={busy}
      disabled={blocked}
      placeholder={placeholder ?? translate(defaultPlaceholder)}
      testId={testId}
      mic={enableMic}
      micLang={micLang}
      model={model}
    />
  );
}
