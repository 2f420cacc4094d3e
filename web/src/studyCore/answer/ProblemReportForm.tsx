import { useState } from "react";
import { Button } from "@/kit";
import { translate } from "@/i18n/translate";
import { REPORT_NOTE_LIMIT, REPORT_REASONS, reportQuestionProblem, type ReportReason } from "./reportQuestionProblem";

interface ProblemReportFormProps {
  questionId: string;
  part: number;
  surface: string;
}

type Phase = "closed" | "open" | "sending" | "sent";

/** "この問題おかしい？": a reason and an optional note, sent with the question's number. */
export function ProblemReportForm({ questionId, part, surface }: ProblemReportFormProps) {
  const [phase, setPhase] = useState<Phase>("closed");
  const [reason, setReason] = useState<ReportReason>("wrong_answer");
  const [note, setNote] = useState("");
  const [failed, setFailed] = useState(false);

  if (phase === "sent") {
    return (
      <p data-testid={`report-sent-${questionId}`} role="status" className="text-xs text-muted-foreground">
        {translate("報告を受け付けました。ありがとうございます。問題を見直します。")}
      </p>
    );
  }

  if (phase === "closed") {
    return (
      <button
        type="button"
        data-testid={`report-open-${questionId}`}
        className="self-start text-xs text-muted-foreground underline underline-offset-2 hover:text-foreground"
        onClick={() => setPhase("open")}
      >
        {translate("この問題おかしい？")}
      </button>
    );
  }

  const send = async () => {
    setPhase("sending");
    setFailed(false);
    try {
      await reportQuestionProblem({ questionId, part, surface, reason, note });
      setPhase("sent");
    } catch (error) {
      console.error("問題の報告を記録できませんでした", error);
      setFailed(true);
      setPhase("open");
    }
  };
  const sending = phase === "sending";

  return (
    <form
      data-testid={`report-form-${questionId}`}
      className="flex flex-col gap-2 rounded-md border border-border p-3 text-sm"
      onSubmit={(event) => {
        event.preventDefault();
        if (!sending) void send();
      }}
    >
      <fieldset className="flex flex-col gap-1">
        {REPORT_REASONS.map(({ key, label }) => (
          <label key={key} className="flex items-center gap-2">
            <input
              type="radio"
              name={`report-reason-${questionId}`}
              data-testid={`report-reason-${questionId}-${key}`}
              checked={reason === key}
              onChange={() => setReason(key)}
            />
            {translate(label)}
          </label>
        ))}
      </fieldset>
      <textarea
        data-testid={`report-note-${questionId}`}
        maxLength={REPORT_NOTE_LIMIT}
        rows={2}
        value={note}
        placeholder={translate("どこがおかしいか (任意。お名前などは書かないでください)")}
        onChange={(event) => setNote(event.target.value)}
        className="rounded-md border border-border bg-transparent px-3 py-2 text-sm placeholder:text-muted-foreground"
      />
      <p className="text-xs text-muted-foreground">
        {translate("問題の番号・理由・メモを運営に送ります（利用統計を送らない設定でも、報告は送られます）。")}
      </p>
      {failed && (
        <p data-testid={`report-error-${questionId}`} role="alert" className="text-xs text-destructive">
          {translate("報告できませんでした。もう一度お試しください。")}
        </p>
      )}
      <div className="flex gap-2">
        <Button type="submit" size="sm" data-testid={`report-send-${questionId}`} disabled={sending}>
          {translate(sending ? "送信中…" : "報告する")}
        </Button>
        <Button
          type="button"
          size="sm"
          variant="outline"
          data-testid={`report-cancel-${questionId}`}
          disabled={sending}
          onClick={() => {
            setFailed(false);
            setPhase("closed");
          }}
        >
          {translate("やめる")}
        </Button>
      </div>
    </form>
  );
}
