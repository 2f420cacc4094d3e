// The study drill: five questions of the learner's focus part from its pool, replay cycles included.
import { useState } from "react";
import { readingItem, usePublishPageContext } from "@/content/pageContext/pageContext";
import type { ReadingQuestion } from "@/content/schemas";
import { translate } from "@/i18n/translate";
import { aiCallOptions } from "@/ai/readiness";
import { aiErrorText } from "@/aiSetup/blockReason";
import { appStore } from "@/shell/store/appStore";
import { Button, Card } from "@/kit";
import { randomId } from "@/record/eventRecord";
import { studyRecord } from "@/record/studyRecord";
import { GradeBar } from "@/studyCore/answer/GradeBar";
import { QuestionCard } from "@/studyCore/answer/QuestionCard";
import { groupByPassage } from "@/studyCore/answer/passages";
import { Passage, StemQuestion } from "@/studyCore/answer/ReadingStem";
import { focusParts, isListeningPart } from "@/practice/focusParts";
import { drawPractice, type PracticeDraw } from "@/practice/practiceDraw";
import type { PageId } from "@/shell/navigation/pageIds";
import { gradeAndRecord, recordTestGenerated } from "@/practice/recordTest";
import { saveReplayOutcomes } from "@/practice/replayOutcomes";

export const DRILL_COUNT = 5;

/**
 * The drill of the first reading focus part whose pool gives questions. Without one, the failure
 * of the plan's leading reading part, which the drill is named after, or null when every focus
 * part is a listening part.
 */
export async function drawFocusDrill(
  parts: readonly number[],
  draw: (part: number) => Promise<PracticeDraw>,
): Promise<{ part: number; drawn: PracticeDraw } | null> {
  let lead: { part: number; drawn: PracticeDraw } | null = null;
  for (const part of parts.filter((focus) => !isListeningPart(focus))) {
    const found = { part, drawn: await draw(part) };
    if (found.drawn.ok) return found;
    lead ??= found;
  }
  return lead;
}

interface Drill {
  part: number;
  questions: ReadingQuestion[];
  testId: string;
}

export function StudyScreen({ onNavigate }: { onNavigate?: (page: PageId) => void }) {
  const [part, setPart] = useState(5);
  const [listeningParts, setListeningParts] = useState<number[]>([]);
  const [drill, setDrill] = useState<Drill | null>(null);
  const [answers, setAnswers] = useState<Record<string, string>>({});
  const [result, setResult] = useState<{ correct: number; total: number; skipped: number } | null>(null);
  const [status, setStatus] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [replay, setReplay] = useState<{ part: number; total: number; cycle: number } | null>(null);
  const [busy, setBusy] = useState(false);

  async function start() {
    if (busy) return;
    setBusy(true);
    setDrill(null);
    setAnswers({});
    setResult(null);
    setError(null);
    setReplay(null);
    setStatus("");
    try {
      const parts = focusParts(await studyRecord().readAll());
      setListeningParts(parts.filter(isListeningPart));
      const found = await drawFocusDrill(parts, (focus) => drawPractice(focus, DRILL_COUNT));
      if (found === null) {
        setPart(parts[0]);
        return;
      }
      const { part: focus, drawn } = found;
      setPart(focus);
      if (!drawn.ok) {
        setError(translate(drawn.message));
        return;
      }
      const { draw } = drawn;
      if (draw.cycle !== null && draw.cycleStarted) setReplay({ part: focus, total: draw.total, cycle: draw.cycle });
      const testId = randomId();
      recordTestGenerated(testId, `s-${focus}`, focus, draw.questions.length);
      setDrill({ part: focus, questions: draw.questions, testId });
      setStatus(
        draw.cycle !== null && draw.fresh < draw.questions.length
          ? translate("完了（{cycle} 周目）", { cycle: draw.cycle })
          : translate("完了（プールから出題）"),
      );
    } catch (failure) {
      setError(
        aiErrorText(
          failure,
          translate("ドリルの準備に失敗しました。サインイン状態とネットワークを確認して、もう一度お試しください。"),
          aiCallOptions(appStore.get()).model,
        ),
      );
    } finally {
      setBusy(false);
    }
  }

  const graded = result !== null;
  usePublishPageContext(
    drill
      ? {
          mode: "practice",
          items: drill.questions.map((question, index) =>
            readingItem(question, { n: index + 1, picked: answers[question.id] ?? null, graded }),
          ),
        }
      : null,
  );

  async function grade() {
    if (!drill || graded) return;
    const { grading, saved } = await gradeAndRecord("study", {
      questions: drill.questions,
      answers,
      testId: drill.testId,
    });
    void saveReplayOutcomes(drill.part, drill.questions, answers);
    setResult({
      correct: grading.correctCount,
      total: grading.answeredCount,
      skipped: drill.questions.length - grading.answeredCount,
    });
    if (!saved) setError(translate("採点結果の保存に失敗しました。もう一度お試しください。"));
  }

  return (
    <div data-testid="study" className="flex flex-col gap-4">
      <h2 className="text-base font-bold">
        {translate("STEP 5 — 学習ドリル (重点 Part {part}・{count}問)", { part, count: DRILL_COUNT })}
      </h2>
      <div className="flex flex-wrap items-center gap-3">
        <Button data-testid="study-generate" aria-busy={busy} onClick={() => void start()}>
          {busy ? translate("準備中…") : translate("ドリルを始める")}
        </Button>
        <span data-testid="study-status" className="text-sm text-muted-foreground">
          {status}
        </span>
      </div>
      {listeningParts.length > 0 && (
        <div
          data-testid="study-listening"
          className="flex flex-wrap items-center gap-3 rounded-md bg-muted px-3 py-2 text-sm"
        >
          {translate("重点の Part {parts} はリスニングです。リスニングの画面で練習しましょう。", {
            parts: listeningParts.join("・"),
          })}
          <Button
            data-testid="study-go-listening"
            size="sm"
            variant="outline"
            disabled={!onNavigate}
            onClick={() => onNavigate?.("listening")}
          >
            {translate("リスニングへ")}
          </Button>
        </div>
      )}
      {error && (
        <p data-testid="study-error" className="text-sm text-destructive">
          {error}
        </p>
      )}
      {replay && (
        <p data-testid="study-replay-start" className="rounded-md bg-muted px-3 py-2 text-sm">
          {translate(
            "🎉 Part {part} の問題をひと通り解きました（{total} 問）。ここからは {cycle} 周目です。前に間違えた問題から出します。新しい問題が届いたら、そちらを先に出します。",
            replay,
          )}
        </p>
      )}
      {drill && (
        <ol data-testid="study-questions" className="flex list-none flex-col gap-4">
          {groupByPassage(drill.questions).map((group) => (
            <li key={group[0].id}>
              <Card className="flex flex-col gap-3 p-5">
                <Passage stem={group[0].stem} />
                {group.map((question) => (
                  <div key={question.id} className="flex flex-col gap-3">
                    <StemQuestion stem={question.stem} number={drill.questions.indexOf(question) + 1} />
                    <QuestionCard
                      question={question}
                      selected={answers[question.id]}
                      onChoose={(key) => setAnswers((current) => ({ ...current, [question.id]: key }))}
                      graded={graded}
                      testIdPrefix="study-choice"
                      report={{ surface: "study", part: question.part }}
                    />
                  </div>
                ))}
              </Card>
            </li>
          ))}
        </ol>
      )}
      {drill && !graded && (
        <GradeBar
          testId="study-grade"
          answered={Object.keys(answers).length}
          total={drill.questions.length}
          onGrade={() => void grade()}
        />
      )}
      {result && (
        <p data-testid="study-result" className="text-base font-bold">
          {translate("結果: {correct}/{total} 正解", { correct: result.correct, total: result.total })}
          {result.skipped > 0 && translate("（未回答 {skipped} 問は記録していません）", { skipped: result.skipped })}
        </p>
      )}
    </div>
  );
}
