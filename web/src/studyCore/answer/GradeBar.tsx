import { useState } from "react";
import { Button } from "@/kit";
import { translate } from "@/i18n/translate";

interface GradeBarProps {
  answered: number;
  total: number;
  onGrade: () => void;
  testId: string;
  /** Said in the confirmation for unanswered questions. */
  skippedNote?: string;
  /** While the gradings are written, so a second press cannot write them again. */
  busy?: boolean;
}

/** Grades at once when everything is answered; otherwise asks first. */
export function GradeBar({ answered, total, onGrade, testId, skippedNote, busy = false }: GradeBarProps) {
  const [confirming, setConfirming] = useState(false);
  const unanswered = total - answered;
  const press = () => (unanswered > 0 ? setConfirming(true) : onGrade());

  return (
    <div className="flex flex-col gap-3">
      <div className="flex flex-wrap items-center gap-3">
        <Button data-testid={testId} disabled={answered === 0 || busy} aria-busy={busy} onClick={press}>
          {translate("採点する")}
        </Button>
        <span data-testid={`${testId}-count`} className="text-sm text-muted-foreground">
          {answered === 0
            ? translate("1 問以上答えると採点できます")
            : translate("{answered} / {total} 問 回答済み", { answered, total })}
        </span>
      </div>
      {confirming && (
        <div
          data-testid={`${testId}-confirm`}
          role="alertdialog"
          className="rounded-md border border-border bg-muted p-3 text-sm"
        >
          <p>
            {translate("未回答が {unanswered} 問あります。", { unanswered })}
            {skippedNote ?? translate("未回答の問題は記録せずに採点します。")}
          </p>
          <div className="mt-2 flex gap-2">
            <Button
              size="sm"
              data-testid={`${testId}-confirm-yes`}
              disabled={busy}
              onClick={() => {
                setConfirming(false);
                onGrade();
              }}
            >
              {translate("このまま採点する")}
            </Button>
            <Button
              size="sm"
              variant="outline"
              data-testid={`${testId}-confirm-no`}
              onClick={() => setConfirming(false)}
            >
              {translate("問題に戻る")}
            </Button>
          </div>
        </div>
      )}
    </div>
  );
}
