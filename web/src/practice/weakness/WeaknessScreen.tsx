// The weakness drill: accuracy per skill from the study record, and short drills on the weak skills
// or on questions similar to recent misses.
import { ReadingStem } from "@/studyCore/answer/ReadingStem";
import { useState } from "react";
import { listeningItem, readingItem, usePublishPageContext } from "@/content/pageContext/pageContext";
import { poolClient } from "@/content/pools";
import { translate } from "@/i18n/translate";
import { Button, Card, useOnOpen } from "@/kit";
import { randomId } from "@/record/eventRecord";
import { studyRecord } from "@/record/studyRecord";
import { isDesktopRuntime } from "@/shell/startup/desktop";
import { GradeBar } from "@/studyCore/answer/GradeBar";
import { ListeningQuestionView } from "@/studyCore/answer/listening/ListeningViews";
import { QuestionCard } from "@/studyCore/answer/QuestionCard";
import { toeicLr } from "@/studyCore/examDefinition";
import { findSkill } from "@/studyCore/skillTaxonomy";
import {
  countFollowUps,
  pickFollowUps,
  pickSkillQuestions,
  recentMisses,
  weaknessAnalysis,
  type Miss,
  type WeaknessAnalysis,
} from "@/studyCore/statistics";
import type { PracticeServices } from "@/practice/practiceServices";
import { gradeAndRecord, recordTestGenerated } from "@/practice/recordTest";
import { commonPart, weaknessCandidates, type Candidate } from "./weaknessCandidates";

const percent = (accuracy: number | null) => (accuracy === null ? "—" : `${Math.round(accuracy * 100)}%`);
const skillLabel = (part: number, skill: string | null | undefined) =>
  findSkill(toeicLr.skills, part, skill)?.label ?? null;
const bandLabel = (band: number | null | undefined) =>
  toeicLr.bands.find((entry) => entry.band === band)?.label ?? (band ? String(band) : null);
const isListening = (question: Candidate) => question.part <= 4;

interface Overview {
  analysis: WeaknessAnalysis;
  misses: Miss[];
  answeredIds: Set<string>;
  candidates: Candidate[];
}

interface Drill {
  title: string;
  items: Candidate[];
  testId: string;
}

export function WeaknessScreen({ services }: { services: Pick<PracticeServices, "bankListening"> }) {
  const [overview, setOverview] = useState<Overview | null>(null);
  const [failed, setFailed] = useState(false);
  const [drill, setDrill] = useState<Drill | null>(null);
  // Said beside the button that was pressed, so the learner sees it where they look.
  const [notice, setNotice] = useState<{ at: string; text: string } | null>(null);
  const [answers, setAnswers] = useState<Record<string, string>>({});
  const [result, setResult] = useState<{ correct: number; total: number; missed: Miss[] } | null>(null);

  async function compute() {
    try {
      const events = await studyRecord().readAll();
      const analysis = weaknessAnalysis(events);
      const candidates = await weaknessCandidates({
        desktop: isDesktopRuntime(),
        pools: poolClient,
        bankListening: services.bankListening,
      });
      setOverview({
        analysis,
        misses: recentMisses(analysis.facts, 5),
        answeredIds: new Set(analysis.facts.map((fact) => fact.questionId)),
        candidates,
      });
    } catch {
      setFailed(true);
    }
  }

  useOnOpen(() => {
    void compute();
  });

  function open(at: string, title: string, items: Candidate[]) {
    setAnswers({});
    setResult(null);
    if (items.length === 0) {
      setNotice({ at, text: translate("この観点の問題が手元にありません。") });
      return;
    }
    setNotice(null);
    const testId = randomId();
    recordTestGenerated(testId, "weakness", commonPart(items), items.length);
    setDrill({ title, items, testId });
  }

  function openSkill(at: string, part: number, skill: string) {
    if (!overview) return;
    const items = pickSkillQuestions(overview.candidates, {
      part,
      skill,
      band: overview.analysis.band,
      count: 5,
      answeredIds: overview.answeredIds,
      random: Math.random,
    });
    open(at, translate("Part {part}・{label}", { part, label: translate(skillLabel(part, skill) ?? skill) }), items);
  }

  function openSimilar(at: string, misses: readonly Miss[]) {
    if (!overview) return;
    const items = pickFollowUps(overview.candidates, misses, {
      answeredIds: overview.answeredIds,
      random: Math.random,
    });
    open(at, translate("間違えた問題の類題"), items);
  }

  const graded = result !== null;
  usePublishPageContext(
    drill
      ? {
          mode: "practice",
          items: drill.items.map((question, index) => {
            const state = { n: index + 1, picked: answers[question.id] ?? null, graded };
            return isListening(question)
              ? listeningItem(question as Parameters<typeof listeningItem>[0], state)
              : readingItem(question, state);
          }),
        }
      : null,
  );

  async function grade() {
    if (!drill || graded) return;
    const { grading } = await gradeAndRecord("weakness", { questions: drill.items, answers, testId: drill.testId });
    const missed = drill.items
      .filter((question) => answers[question.id] !== undefined && answers[question.id] !== question.answer)
      .map((question) => ({
        questionId: question.id,
        part: question.part,
        skill: question.skill ?? "",
        band: question.difficulty ?? null,
      }));
    setResult({ correct: grading.correctCount, total: grading.answeredCount, missed });
    void compute();
  }

  const close = () => {
    setDrill(null);
    setResult(null);
    setAnswers({});
  };

  if (failed)
    return (
      <p data-testid="weakness-failed" className="text-sm text-destructive">
        {translate("記録を読めませんでした。もう一度お試しください。")}
      </p>
    );
  if (!overview)
    return (
      <p data-testid="weakness-loading" className="text-sm text-muted-foreground">
        {translate("記録を集計しています…")}
      </p>
    );

  if (drill)
    return (
      <div data-testid="weakness-drill" className="flex flex-col gap-4">
        <div className="flex flex-wrap items-center justify-between gap-3">
          <h2 className="text-base font-bold">{drill.title}</h2>
          <Button data-testid="weakness-close" variant="outline" size="sm" onClick={close}>
            {translate("一覧に戻る")}
          </Button>
        </div>
        {drill.items.map((question) => (
          <Card key={question.id} className="flex flex-col gap-3 p-5">
            <span className="text-xs font-bold text-muted-foreground">
              {!isListening(question) && `Part ${question.part} · `}
              {translate(skillLabel(question.part, question.skill) ?? "観点なし")}
              {" · "}
              {translate(bandLabel(question.difficulty) ?? "—")}
            </span>
            {isListening(question) ? (
              <ListeningQuestionView
                question={question as Parameters<typeof ListeningQuestionView>[0]["question"]}
                selected={answers[question.id]}
                onChoose={(key) => setAnswers((current) => ({ ...current, [question.id]: key }))}
                graded={graded}
                prefix="weakness"
              />
            ) : (
              <>
                <ReadingStem stem={question.stem} />
                <QuestionCard
                  question={question}
                  selected={answers[question.id]}
                  onChoose={(key) => setAnswers((current) => ({ ...current, [question.id]: key }))}
                  graded={graded}
                  testIdPrefix="weakness-choice"
                  report={{ surface: "study", part: question.part }}
                />
              </>
            )}
          </Card>
        ))}
        {!graded && (
          <GradeBar
            testId="weakness-grade"
            answered={Object.keys(answers).length}
            total={drill.items.length}
            onGrade={() => void grade()}
          />
        )}
        {result && (
          <Card data-testid="weakness-result" className="flex flex-wrap items-center gap-3 p-5">
            <span className="text-base font-bold">
              {translate("{correct}/{total} 正解", { correct: result.correct, total: result.total })}
            </span>
            {result.missed.some((miss) => miss.skill) && (
              <Button
                data-testid="weakness-similar-after"
                size="sm"
                onClick={() => {
                  close();
                  openSimilar(
                    "similar",
                    result.missed.filter((miss) => miss.skill),
                  );
                }}
              >
                {translate("間違えた問題の類題を解く")}
              </Button>
            )}
            <Button size="sm" variant="outline" onClick={close}>
              {translate("一覧に戻る")}
            </Button>
          </Card>
        )}
      </div>
    );

  const { analysis, misses, candidates } = overview;
  const noticeAt = (at: string) =>
    notice?.at === at && (
      <span data-testid="weakness-notice" role="status" className="text-sm text-destructive">
        {notice.text}
      </span>
    );
  const similar = countFollowUps(candidates, misses);
  const anyAnswers = analysis.stats.some((part) => part.answered > 0);
  const hasCandidate = (part: number, skill: string) =>
    candidates.some((candidate) => candidate.part === part && candidate.skill === skill);
  return (
    <div data-testid="weakness" className="flex flex-col gap-4">
      <p className="text-sm leading-relaxed">
        {translate(
          "解いた問題を「観点」（設問の型・文法の項目など）ごとに集計しています。弱い観点を、今の実力より少し上の問題で練習しましょう。",
        )}
      </p>
      <Card data-testid="weakness-top" className="flex flex-col gap-3 p-5">
        <h2 className="text-base font-bold">{translate("いま弱い観点")}</h2>
        <p className="text-sm">
          {translate("あなたの難易度: {band}。ドリルはひとつ上の難易度を中心に出します。", {
            band: translate(bandLabel(analysis.band) ?? String(analysis.band)),
          })}
        </p>
        {analysis.weak.length === 0 && (
          <p data-testid="weakness-none" className="text-sm text-muted-foreground">
            {anyAnswers
              ? translate(
                  "目立った弱点はまだありません（同じ観点を 3 問以上解くと、正答率 80% 未満の観点がここに出ます）。",
                )
              : translate(
                  "まだ記録がありません。今日の10問や学習ドリルを解くと、観点ごとの正答率がここに積み上がります。",
                )}
          </p>
        )}
        {analysis.weak.map((weak) => (
          <div
            key={`${weak.part}-${weak.skill}`}
            data-testid={`weakness-weak-${weak.part}-${weak.skill}`}
            className="flex flex-wrap items-center gap-3 text-sm"
          >
            <span className="font-bold">
              {translate("Part {part}・{label}", { part: weak.part, label: translate(weak.label) })}
            </span>
            <span>
              {translate("正答率 {pct}（直近 {n} 問）", { pct: percent(weak.accuracy), n: weak.recentAnswered })}
            </span>
            <Button
              size="sm"
              data-testid={`weakness-start-${weak.part}-${weak.skill}`}
              disabled={!hasCandidate(weak.part, weak.skill)}
              onClick={() => openSkill(`weak-${weak.part}-${weak.skill}`, weak.part, weak.skill)}
            >
              {translate("ドリルを始める")}
            </Button>
            {noticeAt(`weak-${weak.part}-${weak.skill}`)}
          </div>
        ))}
        {similar > 0 && (
          <Button data-testid="weakness-similar" variant="outline" onClick={() => openSimilar("similar", misses)}>
            {translate("最近間違えた問題の類題を解く（{n} 問）", { n: similar })}
          </Button>
        )}
        {noticeAt("similar")}
      </Card>
      {analysis.stats.map((part) => (
        <Card key={part.part} data-testid={`weakness-part-${part.part}`} className="flex flex-col gap-2 p-5">
          <h3 className="text-sm font-bold">
            {"Part "}
            {part.part}
            {" · "}
            {translate(toeicLr.parts[part.part] ?? "")}
            {"  "}
            <span className="font-normal text-muted-foreground">
              {part.answered === 0
                ? translate("まだ解いていません")
                : translate("{pct}（{n} 問）", { pct: percent(part.accuracy), n: part.answered })}
            </span>
          </h3>
          {part.skills.map((skill) => (
            <div key={skill.skill} className="flex flex-wrap items-center gap-3 text-sm">
              <span className="min-w-40">{translate(skill.label)}</span>
              <span className="text-muted-foreground">
                {skill.answered === 0
                  ? "—"
                  : translate("{pct}（{n} 問）", { pct: percent(skill.accuracy), n: skill.answered })}
              </span>
              <div className="h-1.5 w-24 rounded bg-muted" aria-hidden>
                <div
                  className="h-1.5 rounded bg-primary"
                  style={{ width: `${Math.round((skill.accuracy ?? 0) * 100)}%` }}
                />
              </div>
              <Button
                size="sm"
                variant="outline"
                data-testid={`weakness-skill-start-${part.part}-${skill.skill}`}
                disabled={!hasCandidate(part.part, skill.skill)}
                onClick={() => openSkill(`skill-${part.part}-${skill.skill}`, part.part, skill.skill)}
              >
                {translate("練習")}
              </Button>
              {noticeAt(`skill-${part.part}-${skill.skill}`)}
            </div>
          ))}
          {part.untagged > 0 && (
            <p className="text-xs text-muted-foreground">
              {translate("観点の付いていない問題 {n} 問（端末で作った問題など）は観点別には数えていません。", {
                n: part.untagged,
              })}
            </p>
          )}
        </Card>
      ))}
    </div>
  );
}
