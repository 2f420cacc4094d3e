import { useEffect } from "react";
import { cn } from "@/kit";
import { answerTiming } from "./answerTiming";
import { ProblemReportForm } from "./ProblemReportForm";

export interface CardQuestion {
  id: string;
  choices: Array<{ key: string; text: string }>;
  answer: string;
  explanation?: string | null;
}

interface QuestionCardProps {
  question: CardQuestion;
  selected: string | undefined;
  onChoose: (key: string) => void;
  graded: boolean;
  testIdPrefix: string;
  /** Listening parts 1 and 2: the choices are heard, so only their keys show until grading. */
  hideTextUntilGraded?: boolean;
  /** Offers the problem report after grading. */
  report?: { surface: string; part: number };
}

/** One button per choice; after grading the choices are inert and marked right or wrong. */
export function QuestionCard({
  question,
  selected,
  onChoose,
  graded,
  testIdPrefix,
  hideTextUntilGraded = false,
  report,
}: QuestionCardProps) {
  // The time to answer runs from each showing of the question until its choice.
  useEffect(() => {
    if (!graded) answerTiming.markShown(question.id);
  }, [question.id, graded]);

  return (
    <div className="flex flex-col gap-2">
      <div className="flex flex-col gap-1.5">
        {question.choices.map(({ key, text }) => {
          const isAnswer = key === question.answer;
          const isChosen = key === selected;
          const mark = graded && isAnswer ? " ✓" : graded && isChosen ? " ✗" : "";
          return (
            <button
              key={key}
              type="button"
              data-testid={`${testIdPrefix}-${question.id}-${key}`}
              aria-pressed={isChosen}
              aria-disabled={graded}
              onClick={
                graded
                  ? undefined
                  : () => {
                      answerTiming.markChosen(question.id);
                      onChoose(key);
                    }
              }
              className={cn(
                "rounded-md border border-border px-3 py-2 text-left text-sm transition-colors",
                !graded && "hover:bg-muted",
                !graded && isChosen && "border-primary bg-primary-soft font-medium",
                graded && "cursor-default",
                graded && isAnswer && "border-success bg-success-soft text-success-text font-medium",
                graded && isChosen && !isAnswer && "border-destructive bg-destructive-soft text-destructive",
              )}
            >
              {hideTextUntilGraded && !graded ? `(${key})` : `${key}. ${text}`}
              {mark}
            </button>
          );
        })}
      </div>
      {graded && question.explanation && (
        <div
          data-testid={`explanation-${question.id}`}
          className="rounded-md bg-muted px-3 py-2 text-sm whitespace-pre-wrap"
        >
          {"💡 "}
          {question.explanation}
        </div>
      )}
      {graded && report && <ProblemReportForm questionId={question.id} part={report.part} surface={report.surface} />}
    </div>
  );
}
