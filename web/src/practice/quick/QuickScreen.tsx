// One question at a time from parts 5, 6 and 7 in turn, graded at once with its explanation.
import { useRef, useState } from "react";
import type { ReadingQuestion } from "@/content/schemas";
import { readingItem, usePublishPageContext } from "@/content/pageContext/pageContext";
import { markText, translate } from "@/i18n/translate";
import { randomId } from "@/record/eventRecord";
import { Button, Card, useOnOpen } from "@/kit";
import { QuestionCard } from "@/studyCore/answer/QuestionCard";
import { drawPractice, type PracticeDraw } from "@/practice/practiceDraw";
import { gradeAndRecord, recordTestGenerated } from "@/practice/recordTest";
import { saveReplayOutcomes } from "@/practice/replayOutcomes";

export const QUICK_PARTS = [5, 6, 7] as const;

const DRAW_FAILED = markText(
  "ドリルの準備に失敗しました。サインイン状態とネットワークを確認して、もう一度お試しください。",
);

interface Shown {
  question: ReadingQuestion;
  cycle: number | null;
  testId: string;
}

export function QuickScreen() {
  const turn = useRef(0);
  const [shown, setShown] = useState<Shown | null>(null);
  const [choice, setChoice] = useState<string | undefined>();
  const [graded, setGraded] = useState(false);
  const [done, setDone] = useState(0);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  async function draw() {
    // The part moves on even when the draw fails, so a dry part never blocks the others.
    const part = QUICK_PARTS[turn.current % QUICK_PARTS.length];
    turn.current += 1;
    setShown(null);
    setChoice(undefined);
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
    const testId = randomId();
    recordTestGenerated(testId, `q-${part}`, part, 1);
    setShown({ question: result.draw.questions[0], cycle: result.draw.cycle, testId });
  }

  useOnOpen(() => {
    void draw();
  });

  usePublishPageContext(
    shown ? { mode: "practice", items: [readingItem(shown.question, { n: 1, picked: choice ?? null, graded })] } : null,
  );

  async function grade() {
    if (!shown || choice === undefined || graded || busy) return;
    setBusy(true);
    const answers = { [shown.question.id]: choice };
    await gradeAndRecord("quick", { questions: [shown.question], answers, testId: shown.testId });
    void saveReplayOutcomes(shown.question.part, [shown.question], answers);
    setGraded(true);
    setDone((count) => count + 1);
    setBusy(false);
  }

  const right = graded && shown !== null && choice === shown.question.answer;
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
            {"Part "}
            {shown.question.part}
            {shown.cycle !== null && translate("・{cycle} 周目", { cycle: shown.cycle })}
          </span>
          <p className="whitespace-pre-wrap text-sm">{shown.question.stem}</p>
          <QuestionCard
            question={shown.question}
            selected={choice}
            onChoose={setChoice}
            graded={graded}
            testIdPrefix="quick-choice"
            report={{ surface: "quick", part: shown.question.part }}
          />
          {!graded && (
            <Button data-testid="quick-grade" disabled={choice === undefined || busy} onClick={() => void grade()}>
              {translate("答え合わせ")}
            </Button>
          )}
          {graded && (
            <div className="flex flex-wrap items-center gap-3">
              <span data-testid="quick-result" className={right ? "font-bold text-success-text" : "font-bold"}>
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
