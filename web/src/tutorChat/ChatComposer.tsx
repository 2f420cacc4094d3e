// Where the learner writes to the AI: a text area that grows with its text, Enter to send outside an
// input method's composition, speech input where the web view can listen, and the model picker.
import { useLayoutEffect, useRef, useState, type FormEvent, type KeyboardEvent } from "react";
import { ArrowUp, Mic, Square } from "lucide-react";
import { cn, isEnterToSend, useSpeechInput } from "@/kit";
import { markText, translate } from "@/i18n/translate";
import type { ListedModel } from "@/ai/models";
import { ModelOptions } from "@/aiSetup/AiModelsCard";
import { useChatText } from "./chatText";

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

  useLayoutEffect(() => {
    const area = input.current;
    if (!area) return;
    area.style.height = "auto";
    area.style.height = `${Math.min(area.scrollHeight, composerMaxHeight)}px`;
  }, [text]);

  const send = () => {
    if (!text.trim() || pending || disabled) return;
    const sent = text;
    setText("");
    if (!onSend(sent)) setText(sent);
  };
  const submit = (event: FormEvent) => {
    event.preventDefault();
    send();
  };
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.shiftKey || !isEnterToSend(event)) return;
    event.preventDefault();
    send();
  };

  return (
    <form className="vu-composer" data-testid="composer" onSubmit={submit}>
      <textarea
        ref={input}
        rows={1}
        value={text}
        aria-label={words("label")}
        title={words("keys")}
        placeholder={placeholder}
        disabled={disabled}
        data-testid={testId}
        style={{ maxHeight: composerMaxHeight }}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={onKeyDown}
      />
      <div className="vu-composer-bar">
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
        {pending && onStop ? (
          <button
            type="button"
            className="vu-round vu-stop"
            aria-label={words("stop")}
            data-testid={`${testId}-stop`}
            onClick={onStop}
          >
            <Square size={11} fill="currentColor" aria-hidden="true" />
          </button>
        ) : (
          <button
            type="submit"
            className="vu-round"
            aria-label={words("send")}
            data-testid={`${testId}-send`}
            disabled={pending || disabled || !text.trim()}
          >
            <ArrowUp size={16} strokeWidth={2.4} aria-hidden="true" />
          </button>
        )}
      </div>
    </form>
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
