import { ArrowUp, Square } from "lucide-react";
import { useLayoutEffect, type FormEvent, type KeyboardEvent, type ReactNode, type RefObject } from "react";
import { isEnterToSend } from "./enter-to-send";

export type ChatInputLabels = { input: string; send: string; stop: string; keys?: string };
export type ChatInputTestIds = { form?: string; input: string; send: string; stop: string };

type ChatInputProps = {
  inputRef: RefObject<HTMLTextAreaElement | null>;
  value: string;
  onChange: (value: string) => void;
  onSubmit: () => void;
  /** Without it a pending reply only keeps the send button disabled. */
  onStop?: () => void;
  pending: boolean;
  disabled: boolean;
  /** Whether the text area itself is disabled too, not only sending. */
  lockText?: boolean;
  placeholder: string;
  labels: ChatInputLabels;
  testIds: ChatInputTestIds;
  className: string;
  rows: number;
  /** The text area grows with its text up to this height; without it the rows stay fixed. */
  maxHeight?: number;
  /** Put in the button row before the send button (a model picker, a microphone). */
  tools?: ReactNode;
};

/** Where the learner writes to the AI; while a reply is pending the send button becomes a stop button. */
export function ChatInput({
  inputRef,
  value,
  onChange,
  onSubmit,
  onStop,
  pending,
  disabled,
  lockText = false,
  placeholder,
  labels,
  testIds,
  className,
  rows,
  maxHeight,
  tools,
}: ChatInputProps) {
  useLayoutEffect(() => {
    const area = inputRef.current;
    if (!area || maxHeight === undefined) return;
    area.style.height = "auto";
    area.style.height = `${Math.min(area.scrollHeight, maxHeight)}px`;
  }, [value, maxHeight, inputRef]);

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
    <form className={className} data-testid={testIds.form} onSubmit={submit}>
      <textarea
        ref={inputRef}
        rows={rows}
        value={value}
        aria-label={labels.input}
        title={labels.keys}
        placeholder={placeholder}
        disabled={lockText && disabled}
        data-testid={testIds.input}
        style={maxHeight === undefined ? undefined : { maxHeight }}
        onChange={(event) => onChange(event.target.value)}
        onKeyDown={sendOnEnter}
      />
      <div className="vu-composer-bar">
        {tools}
        {pending && onStop ? (
          <button
            type="button"
            className="vu-round vu-stop"
            aria-label={labels.stop}
            data-testid={testIds.stop}
            onClick={onStop}
          >
            <Square size={11} fill="currentColor" aria-hidden="true" />
          </button>
        ) : (
          <button
            type="submit"
            className="vu-round"
            aria-label={labels.send}
            data-testid={testIds.send}
            disabled={pending || disabled || !value.trim()}
          >
            <ArrowUp size={16} strokeWidth={2.4} aria-hidden="true" />
          </button>
        )}
      </div>
    </form>
  );
}
