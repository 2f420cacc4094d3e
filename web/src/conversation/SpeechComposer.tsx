// The conversation's composer: Enter sends, Shift+Enter breaks the line, and the microphone appends
// what the web view's speech recogniser heard. Where the web view has no recogniser, a notice says so.
import { useState, type KeyboardEvent } from "react";
import { translate } from "@/i18n/translate";
import { Button, cn, isEnterToSend, useSpeechInput } from "@/kit";

interface SpeechComposerProps {
  testId: string;
  placeholder: string;
  lang: string;
  disabled: boolean;
  pending: boolean;
  onSend: (text: string) => void;
}

export function SpeechComposer({ testId, placeholder, lang, disabled, pending, onSend }: SpeechComposerProps) {
  const [value, setValue] = useState("");
  const speech = useSpeechInput(lang, (heard) =>
    setValue((text) => (text.trim() ? `${text.trimEnd()} ${heard}` : heard)),
  );
  const blocked = disabled || pending;

  function send() {
    const text = value.trim();
    if (!text || blocked) return;
    setValue("");
    onSend(text);
  }
  const sendOnEnter = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.shiftKey || !isEnterToSend(event)) return;
    event.preventDefault();
    send();
  };

  return (
    <div className="flex flex-col gap-1">
      <form
        data-testid="composer"
        className="flex items-end gap-2"
        onSubmit={(event) => {
          event.preventDefault();
          send();
        }}
      >
        <textarea
          data-testid={testId}
          rows={2}
          value={value}
          placeholder={placeholder}
          disabled={disabled}
          onChange={(event) => setValue(event.target.value)}
          onKeyDown={sendOnEnter}
          className="min-h-[3rem] flex-1 resize-none rounded border bg-background px-3 py-2 text-sm"
          style={{ maxHeight: 240 }}
        />
        {speech.supported && (
          <Button
            type="button"
            variant="outline"
            data-testid={`${testId}-mic`}
            aria-pressed={speech.listening}
            aria-label={translate("音声で入力")}
            disabled={disabled}
            className={cn(speech.listening && "border-primary bg-primary-soft")}
            onClick={speech.toggle}
          >
            🎤
          </Button>
        )}
        <Button type="submit" data-testid={`${testId}-send`} disabled={blocked || !value.trim()}>
          {translate("送信")}
        </Button>
      </form>
      {!speech.supported && (
        <p data-testid={`${testId}-speech-notice`} role="note" className="m-0 text-xs text-muted-foreground">
          {translate("この環境では音声入力を使えません。英語はキーボードで入力してください。")}
        </p>
      )}
    </div>
  );
}
