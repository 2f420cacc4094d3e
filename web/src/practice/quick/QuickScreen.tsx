// One question at a time from parts 5, 6 and 7 in turn, graded at once with its explanation.
import { useRef, useState } from "react";
import type { ReadingQuestion } from "@/content/schemas";
import { readingItem, usePublishPageContext } from "@/content/pageContext/pageContext";
import { markText, translate } from "@/i18n/translate";
import { randomId } from "@/record/eventRecord";
import { Button, Card, useOnOpen } from "@/kit";
import { QuestionCard } from "@/studyCore/answer/QuestionCard";
import { drawPractice, passageSet, type PracticeDraw } from "@/practice/practiceDraw";
import { Passage, StemQuestion } from "@/studyCore/answer/ReadingStem";
import { gradeAndRecord, recordTestGenerated } from "@/practice/recordTest";
import { saveReplayOutcomes } from "@/practice/replayOutcomes";

export const QUICK_PARTS = [5, 6, 7] as const;

const DRAW_FAILED = markText(
  "ドリルの準備に失敗しました。サインイン状態とネットワークを確認して、もう一度お試しください。",
);

interface Shown {
  /** One question, or every blank of a part 6 passage: its blanks only make sense together. */
  questions: ReadingQuestion[];
  cycle: number | null;
  testId: string;
}

export function QuickScreen() {
  const turn = useRef(0);
  const [shown, setShown] = useState<Shown | null>(null);
  const [answers, setAnswers] = useState<Record<string, string>>({});
  const [graded, setGraded] = useState(false);
  const [done, setDone] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  async function draw() {
    // The part moves on even when the draw fails, so a dry part never blocks the others.
    const part = QUICK_PARTS[turn.current % QUICK_PARTS.length];
    turn.current += 1;
    setShown(null);
    setAnswers({});
    setGraded(false);
    setError(null);
    let result: PracticeDraw;
    try {
      result = await drawPractice(part, 1);
    } catch (failure) {
      // The pool kept its state (its save failed), so another draw may simply be tried.
      console.warn("quick practice: the draw failed", failure);
      setError(DRAW_FAILED);
      return;
    }
    if (!result.ok) {
      setError(result.message);
      return;
    }
    const drawn = result.draw.questions[0];
    const questions = part === 6 ? await passageSet(drawn).catch(() => [drawn]) : [drawn];
    const testId = randomId();
    recordTestGenerated(testId, `q-${part}`, part, questions.length);
    setShown({ questions, cycle: result.draw.cycle, testId });
  }

  useOnOpen(() => {
    void draw();
  });

  usePublishPageContext(
    shown
      ? {
          mode: "practice",
          items: shown.questions.map((question, index) =>
            readingItem(question, { n: index + 1, picked: answers[question.id] ?? null, graded }),
          ),
        }
      : null,
  );

  const answered = shown ? shown.questions.filter((question) => answers[question.id] !== undefined) : [];

  async function grade() {
    if (!shown || answered.length === 0 || graded || busy) return;
    setBusy(true);
    const { grading } = await gradeAndRecord("quick", { questions: shown.questions, answers, testId: shown.testId });
    void saveReplayOutcomes(shown.questions[0].part, shown.questions, answers);
    setGraded(true);
    setDone((count) => count + grading.answeredCount);
    setBusy(false);
  }

  const correct = shown ? shown.questions.filter((question) => answers[question.id] === question.answer).length : 0;
  const right = graded && shown !== null && correct === shown.questions.length;
  return (
    <div data-testid="quick" className="flex flex-col gap-4">
      <p className="text-sm">
        {translate("スキマ学習 — 1 問だけサクッと。答えるとその場で正誤と解説が出ます（")}
        <span data-testid="quick-done">{done}</span>
        {translate(" 問クリア）。")}
      </p>
      {error && (
        <Card className="flex flex-col items-start gap-3 p-5">
          <p data-testid="quick-error" className="text-sm text-destructive">
            {translate(error)}
          </p>
          <Button data-testid="quick-retry" onClick={() => void draw()}>
            {translate("もう一度")}
          </Button>
        </Card>
      )}
      {!error && !shown && (
        <p data-testid="quick-status" className="text-sm text-muted-foreground">
          {translate("準備中…")}
        </p>
      )}
      {shown && (
        <Card data-testid="quick-card" className="flex flex-col gap-3 p-5">
          <span data-testid="quick-part" className="text-xs font-bold text-muted-foreground">
            {`Part ${shown.questions[0].part}`}
            {shown.cycle !== null && translate("・{cycle} 周目", { cycle: shown.cycle })}
          </span>
          <Passage stem={shown.questions[0].stem} />
          {shown.questions.map((question, index) => (
            <div key={question.id} className="flex flex-col gap-3">
              <StemQuestion stem={question.stem} number={shown.questions.length > 1 ? index + 1 : undefined} />
              <QuestionCard
                question={question}
                selected={answers[question.id]}
                onChoose={(key) => setAnswers((current) => ({ ...current, [question.id]: key }))}
                graded={graded}
                testIdPrefix="quick-choice"
                report={{ surface: "quick", part: question.part }}
              />
            </div>
          ))}
          {!graded && (
            <Button data-testid="quick-grade" disabled={answered.length === 0 || busy} onClick={() => void grade()}>
              {translate("答え合わせ")}
            </Button>
          )}
          {graded && (
            <div className="flex flex-wrap items-center gap-3">
              <span data-testid="quick-result" className={right ? "font-bold text-success-text" : "font-bold"}>
                {shown.questions.length > 1 &&
                  `${translate("{correct}/{total} 正解", { correct, total: shown.questions.length })} `}
                {right ? translate("正解！ 🎉") : translate("惜しい… 解説を確認しよう")}
              </span>
              <Button data-testid="quick-next" onClick={() => void draw()}>
                {translate("次の 1 問 →")}
              </Button>
            </div>
          )}
        </Card>
      )}
    </div>
  );
}
