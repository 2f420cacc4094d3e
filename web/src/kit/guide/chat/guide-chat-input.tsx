import { ArrowUp, Square } from "lucide-react";
import type { FormEvent, KeyboardEvent, Ref } from "react";
import { useGuideText } from "@/kit/guide/guide-text";
import { isEnterToSend } from "./enter-to-send";

type GuideChatInputProps = {
  inputRef: Ref<HTMLTextAreaElement>;
  value: string;
  onChange: (value: string) => void;
  onSubmit: () => void;
  onStop: () => void;
  pending: boolean;
  disabled: boolean;
  placeholder?: string;
};

/** The two-row composer; while a reply is pending its send button becomes a stop button. */
export function GuideChatInput({
  inputRef,
  value,
  onChange,
  onSubmit,
  onStop,
  pending,
  disabled,
  placeholder,
}: GuideChatInputProps) {
  const text = useGuideText();
  const submit = (event: FormEvent) => {
    event.preventDefault();
    onSubmit();
  };
  const sendOnEnter = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.shiftKey || !isEnterToSend(event)) return;
    event.preventDefault();
    onSubmit();
  };
  return (
    <form className="vu-guide-chat-input" onSubmit={submit}>
      <textarea
        ref={inputRef}
        rows={2}
        value={value}
        aria-label={text("input")}
        placeholder={placeholder ?? text("placeholder")}
        data-testid="guide-input"
        onChange={(event) => onChange(event.target.value)}
        onKeyDown={sendOnEnter}
      />
      {pending ? (
        <button
          type="button"
          className="vu-round vu-stop"
          aria-label={text("stop")}
          data-testid="guide-stop"
          onClick={onStop}
        >
          <Square size={11} fill="currentColor" aria-hidden="true" />
        </button>
      ) : (
        <button
          type="submit"
          className="vu-round"
          aria-label={text("send")}
          data-testid="guide-send"
          disabled={!value.trim() || disabled}
        >
          <ArrowUp size={16} strokeWidth={2.4} aria-hidden="true" />
        </button>
      )}
    </form>
  );
}
