// The learning cycle: plan a sprint from the curriculum's backlog, tick off its tasks, record progress,
// check the goals and look back. Everything is an event in the study record; the sprint in progress is
// rebuilt from it whenever the screen opens, so leaving and coming back never starts a new one.
import { useEffect, useRef, useState } from "react";
import { aiCallOptions } from "@/ai/readiness";
import { getAiRunner } from "@/ai/runner";
import { AiGateNotice } from "@/aiSetup/AiGateNotice";
import { aiBlockReason, aiErrorText } from "@/aiSetup/blockReason";
import { markText, translate } from "@/i18n/translate";
import { Button, Card, cn, useElapsedSeconds } from "@/kit";
import {
  CurriculumRevised,
  SprintGoalSet,
  SprintPlanned,
  SprintProgressRecorded,
  SprintRetrospectiveRecorded,
  SprintReviewed,
  SprintTaskCompleted,
} from "@/record/catalogue";
import { randomId, type EventRecord } from "@/record/eventRecord";
import { studyRecord } from "@/record/studyRecord";
import { nowTimeText } from "@/shell/clock/timeText";
import type { PageId } from "@/shell/navigation/pageIds";
import { appStore, useAppState } from "@/shell/store/appStore";
import { toeicLr } from "@/studyCore/examDefinition";
import { weaknessAnalysis } from "@/studyCore/statistics/weakness";
import { gamificationSummary } from "./gamification";
import {
  aiRetrospective,
  backlogPosition,
  goalResults,
  latestCurriculum,
  metricLabel,
  pdcaFlags,
  planGoals,
  progressValues,
  rebuildSprint,
  roundResult,
  ruleRetrospective,
  sprintDates,
  sprintInProgress,
  type Kpt,
  type OpenSprint,
  type RoundResult,
} from "./sprintCycle";

const failures = {
  plan: markText("学習サイクルの準備に失敗しました。もう一度お試しください。"),
  task: markText("タスク完了の記録に失敗しました。もう一度お試しください。"),
  progress: markText("進捗の記録に失敗しました。もう一度お試しください。"),
  review: markText("達成チェックの記録に失敗しました。もう一度お試しください。"),
  retro: markText("振り返りの生成に失敗しました。サインイン状態とネットワークを確認して、もう一度お試しください。"),
};

const lengths = [1, 2, 4] as const;

function lengthLabel(weeks: number): string {
  if (weeks === 4) return translate("1ヶ月");
  return translate("{w}週間", { w: weeks }) + (weeks === 2 ? translate(" (推奨)") : "");
}

const pct = (value: number) => Math.round(value * 100);
const label = (metric: string) => metricLabel(toeicLr, metric, translate);

function RoundComplete({ round, onNavigate }: { round: RoundResult; onNavigate?: (page: PageId) => void }) {
  let evaluation: string;
  if (round.stale) {
    evaluation =
      translate("目標 {target} 点。今の実力はまだ測っていません（表示中の数値は学習前のもの）。", {
        target: round.target ?? "—",
      }) +
      "\n" +
      translate("まず診断を受け直すと、このラウンドでどれだけ伸びたかがわかります。");
  } else if (round.target !== null && round.current !== null) {
    evaluation =
      round.current >= round.target
        ? translate("目標 {target} 点 / 現在 {current} 点 — 達成 ✅", { target: round.target, current: round.current })
        : translate("目標 {target} 点 / 現在 {current} 点（あと {remaining} 点）", {
            target: round.target,
            current: round.current,
            remaining: round.target - round.current,
          });
  } else {
    evaluation = translate("次のラウンドへ進みましょう。");
  }
  return (
    <Card data-testid="round-complete" className="flex flex-col gap-2 p-4">
      <p className="m-0 font-semibold">
        {translate("🎉 ラウンド完了！このカリキュラムの学習サイクルを消化しきりました。")}
      </p>
      <p data-testid="round-eval" className="m-0 text-sm" style={{ whiteSpace: "pre-line" }}>
        {evaluation}
      </p>
      <p className="m-0 text-sm text-muted-foreground">
        {translate("次のラウンド: ① 診断を受け直して今の実力を測定 → ② その結果で新しいカリキュラムを生成")}
      </p>
      <div className="flex flex-wrap gap-2">
        <Button data-testid="round-rediagnose" disabled={!onNavigate} onClick={() => onNavigate?.("diagnostic")}>
          {translate("① 診断を受け直す")}
        </Button>
        <Button
          data-testid="round-new-curriculum"
          variant="outline"
          disabled={!onNavigate}
          onClick={() => onNavigate?.("curriculum")}
        >
          {translate("② 新しいカリキュラムを作る")}
        </Button>
      </div>
    </Card>
  );
}

function SprintCard({
  sprint,
  events,
  busy,
  onComplete,
}: {
  sprint: OpenSprint;
  events: readonly EventRecord[];
  busy: boolean;
  onComplete: (index: number) => void;
}) {
  const done = new Set(sprint.doneTasks);
  // A recorded value that nothing since the plan has measured is the starting value; say so.
  const unmeasured = new Set(
    progressValues(toeicLr, events, sprint)
      .filter((value) => !value.measured)
      .map((value) => value.metric),
  );
  return (
    <Card data-testid="sprint-current" data-sprint-id={sprint.sprintId} className="flex flex-col gap-2 p-4">
      <p className="m-0 font-semibold">
        {translate("学習サイクル {index} / {total}", { index: sprint.backlogIndex + 1, total: sprint.total })}
        {sprint.goalText && translate("：{sprintGoalText}", { sprintGoalText: sprint.goalText })}
      </p>
      {sprint.goals.map((goal) => (
        <p key={goal.metric} data-testid="sprint-goal" className="m-0 text-sm" style={{ whiteSpace: "pre-wrap" }}>
          {translate("ゴール: {metric}  {from}% → {to}%", {
            metric: label(goal.metric),
            from: pct(goal.baseline),
            to: pct(goal.target),
          })}
          {goal.current !== null && translate("（現在 {percent}%）", { percent: pct(goal.current) })}
          {goal.current !== null && unmeasured.has(goal.metric) && (
            <span data-testid="sprint-goal-unmeasured" className="text-muted-foreground">
              {translate("このサイクルではまだ {metric} の問題を解いていないため、始めたときの値です。", {
                metric: label(goal.metric),
              })}
            </span>
          )}
        </p>
      ))}
      <p className="m-0 mt-2 text-sm font-semibold">
        {translate("やることリスト（{length}/{length1} 完了）", {
          length: sprint.tasks.filter((_, index) => done.has(index)).length,
          length1: sprint.tasks.length,
        })}
      </p>
      <ul className="m-0 flex list-none flex-col gap-1 p-0">
        {sprint.tasks.map((task, index) => {
          const isDone = done.has(index);
          return (
            <li key={index} className="flex items-center gap-2 text-sm">
              <span className={cn("flex-1", isDone && "text-muted-foreground line-through")}>
                {task.label} ({task.points}pt)
              </span>
              <Button
                size="sm"
                variant="outline"
                data-testid={`sprint-task-${index}`}
                disabled={isDone || busy}
                onClick={() => onComplete(index)}
              >
                {isDone ? translate("完了 ✅") : translate("完了にする")}
              </Button>
            </li>
          );
        })}
      </ul>
    </Card>
  );
}

export function SprintScreen({ onNavigate }: { onNavigate?: (page: PageId) => void }) {
  const app = useAppState();
  const blockReason = aiBlockReason(app);
  const [events, setEvents] = useState<readonly EventRecord[]>([]);
  const [sprint, setSprint] = useState<OpenSprint | null>(null);
  const [round, setRound] = useState<RoundResult | null>(null);
  const [lengthWeeks, setLengthWeeks] = useState<number>(2);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [retroRunning, setRetroRunning] = useState(false);
  const [kpt, setKpt] = useState<Kpt | null>(null);
  const elapsed = useElapsedSeconds(retroRunning);
  // One step at a time: a second click while a step runs is ignored, so nothing is recorded twice.
  const running = useRef(false);
  const shown = useRef<string | null>(null);
  const open = useRef(true);

  async function reload(sprintId: string | null = shown.current): Promise<readonly EventRecord[]> {
    const all = await studyRecord().readAll();
    if (!open.current) return all;
    setEvents(all);
    const next = sprintId ? rebuildSprint(all, sprintId) : null;
    shown.current = next?.sprintId ?? null;
    setSprint(next);
    return all;
  }

  useEffect(() => {
    open.current = true;
    studyRecord()
      .readAll()
      .then((all) => {
        if (!open.current) return;
        setEvents(all);
        const current = sprintInProgress(all);
        shown.current = current?.sprintId ?? null;
        setSprint(current);
        if (current) setLengthWeeks(current.lengthWeeks);
      })
      .catch((failure: unknown) => console.error("study record not read", failure));
    return () => {
      open.current = false;
    };
  }, []);

  async function step(failureText: string, work: () => Promise<void>) {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    setError(null);
    try {
      await work();
    } catch (failure) {
      console.error("learning cycle step failed", failure);
      if (open.current) setError(translate(failureText));
    } finally {
      running.current = false;
      if (open.current) setBusy(false);
    }
  }

  const plan = () =>
    step(failures.plan, async () => {
      setRound(null);
      const all = await studyRecord().readAll();
      const curriculum = latestCurriculum(all);
      if (!curriculum) {
        setError(translate("先にカリキュラムを生成してください (STEP4)。"));
        return;
      }
      const position = backlogPosition(all, curriculum.curriculumId, curriculum.sprints.length);
      if (position.backlogExhausted) {
        setRound(roundResult(all, curriculum.ts));
        setEvents(all);
        return;
      }
      const source = curriculum.sprints[position.nextIndex];
      const goals = planGoals(toeicLr, all, source);
      const sprintId = randomId();
      const dates = sprintDates(nowTimeText().slice(0, 10), lengthWeeks);
      const record = studyRecord();
      await record.append(
        SprintPlanned.create({
          sprintId,
          curriculumId: curriculum.curriculumId,
          ...dates,
          lengthWeeks,
          backlogIndex: position.nextIndex,
        }),
      );
      for (const goal of goals) {
        await record.append(
          SprintGoalSet.create({ sprintId, metric: goal.metric, baseline: goal.baseline, target: goal.target }),
        );
      }
      setKpt(null);
      await reload(sprintId);
    });

  const completeTask = (index: number) =>
    step(failures.task, async () => {
      if (!sprint || sprint.doneTasks.includes(index)) return;
      const task = sprint.tasks[index];
      if (!task) return;
      await studyRecord().append(
        SprintTaskCompleted.create({ sprintId: sprint.sprintId, taskIndex: index, points: task.points }),
      );
      await reload();
    });

  const recordProgress = () =>
    step(failures.progress, async () => {
      if (!sprint) return;
      const all = await studyRecord().readAll();
      for (const { metric, current } of progressValues(toeicLr, all, sprint)) {
        await studyRecord().append(SprintProgressRecorded.create({ sprintId: sprint.sprintId, metric, current }));
      }
      await reload();
    });

  const review = () =>
    step(failures.review, async () => {
      if (!sprint) return;
      await studyRecord().append(
        SprintReviewed.create({ sprintId: sprint.sprintId, goalsMet: goalResults(sprint.goals) }),
      );
      await reload();
    });

  async function retrospective() {
    if (running.current || !sprint) return;
    running.current = true;
    setBusy(true);
    setRetroRunning(true);
    setError(null);
    const options = aiCallOptions(appStore.get());
    try {
      const all = await studyRecord().readAll();
      const results = sprint.review ?? goalResults(sprint.goals);
      const weak = weaknessAnalysis(all).weak.map(({ part, label: skill, accuracy }) => ({
        part,
        label: skill,
        accuracy,
      }));
      const record =
        aiBlockReason(appStore.get()) === null
          ? await aiRetrospective(getAiRunner(), results, options, {
              label: (metric) => metricLabel(toeicLr, metric),
              weak,
            })
          : ruleRetrospective(results, translate, label);
      await studyRecord().append(SprintRetrospectiveRecorded.create({ sprintId: sprint.sprintId, ...record }));
      const curriculum = latestCurriculum(all);
      await studyRecord().append(
        CurriculumRevised.create({
          curriculumId: curriculum?.curriculumId ?? "cur-adhoc",
          reason: record.try,
          focusParts: curriculum?.focusParts ?? [],
        }),
      );
      if (open.current) setKpt(record);
      await reload();
    } catch (failure) {
      console.error("retrospective failed", failure);
      if (open.current) setError(aiErrorText(failure, translate(failures.retro), options.model));
    } finally {
      running.current = false;
      if (open.current) {
        setBusy(false);
        setRetroRunning(false);
      }
    }
  }

  const summary = gamificationSummary(events, nowTimeText());
  const earned = summary.badges.filter((badge) => badge.earned);
  const flags = pdcaFlags(events, sprint);
  const inProgress = sprint !== null && sprint.retrospective === null;
  const shownKpt = kpt ?? sprint?.retrospective ?? null;
  const chips: Array<[boolean, string]> = [
    [flags.plan, translate("① 計画")],
    [flags.do, translate("② 実行")],
    [flags.check, translate("③ 確認")],
    [flags.act, translate("④ ふりかえり")],
  ];

  return (
    <div data-testid="sprint" className="flex flex-col gap-3">
      <h2 className="m-0 text-lg font-bold">{translate("学習サイクル")}</h2>
      <p data-testid="sprint-xp" className="m-0 text-sm">
        {"⭐ XP "}
        {summary.xp}
        {earned.length > 0 && `  🏅 ${earned.map((badge) => translate(badge.label)).join(" / ")}`}
      </p>
      <div data-testid="sprint-pdca" className="flex flex-wrap items-center gap-2 text-sm">
        <span>{translate("進み具合：")}</span>
        {chips.map(([on, text]) => (
          <span
            key={text}
            data-on={on}
            className={cn(
              "rounded-full border px-2 py-0.5",
              on ? "border-primary bg-primary-soft font-semibold" : "text-muted-foreground",
            )}
          >
            {on ? `✓ ${text}` : text}
          </span>
        ))}
      </div>
      <AiGateNotice reason={blockReason} optionalAi />
      <label className="flex items-center gap-2 text-sm">
        {translate("サイクルの長さ")}
        <select
          data-testid="sprint-length"
          className="rounded border bg-background px-2 py-1"
          value={lengthWeeks}
          disabled={busy || inProgress}
          onChange={(event) => setLengthWeeks(Number(event.target.value))}
        >
          {lengths.map((weeks) => (
            <option key={weeks} value={weeks}>
              {lengthLabel(weeks)}
            </option>
          ))}
        </select>
      </label>
      <div className="flex flex-wrap gap-2">
        <Button data-testid="sprint-plan" disabled={busy || inProgress} onClick={() => void plan()}>
          {translate("① 計画を立てる")}
        </Button>
        <Button
          data-testid="sprint-progress"
          variant="outline"
          disabled={busy || !sprint}
          onClick={() => void recordProgress()}
        >
          {translate("② 進捗を記録")}
        </Button>
        <Button data-testid="sprint-review" variant="outline" disabled={busy || !sprint} onClick={() => void review()}>
          {translate("③ 達成度を確認")}
        </Button>
        <Button
          data-testid="sprint-retro"
          variant="outline"
          disabled={busy || !sprint}
          onClick={() => void retrospective()}
        >
          {retroRunning
            ? translate("ふりかえり中…({elapsed}s)", { elapsed })
            : blockReason === null
              ? translate("④ ふりかえる")
              : translate("④ ふりかえる（簡易版）")}
        </Button>
      </div>
      {error && (
        <p data-testid="sprint-error" role="alert" className="m-0 text-sm text-destructive">
          {error}
        </p>
      )}
      {round && <RoundComplete round={round} onNavigate={onNavigate} />}
      {sprint && (
        <SprintCard sprint={sprint} events={events} busy={busy} onComplete={(index) => void completeTask(index)} />
      )}
      {inProgress && (
        <div className="flex items-center gap-2 text-sm text-muted-foreground">
          {translate("このサイクルは続いています。ふりかえらずに次へ進むときだけ、新しいサイクルを計画します。")}
          <Button
            size="sm"
            variant="outline"
            data-testid="sprint-new-cycle"
            disabled={busy}
            onClick={() => void plan()}
          >
            {translate("新しいサイクルを計画する")}
          </Button>
        </div>
      )}
      {sprint?.review && (
        <Card data-testid="sprint-review-result" className="flex flex-col gap-1 p-4 text-sm">
          {sprint.review.map((result) => (
            <p key={result.metric} className="m-0">
              {label(result.metric)}
              {": "}
              {result.met ? translate("達成 ✅") : translate("未達")}
              {translate("（実績 {achieved}% / 目標 {target}%）", {
                achieved: pct(result.achieved),
                target: pct(result.target),
              })}
            </p>
          ))}
        </Card>
      )}
      {shownKpt && (
        <Card data-testid="sprint-kpt" className="flex flex-col gap-1 p-4 text-sm">
          <p className="m-0">
            <strong>{translate("よかった点：")}</strong>
            {shownKpt.keep}
          </p>
          <p className="m-0">
            <strong>{translate("課題：")}</strong>
            {shownKpt.problem}
          </p>
          <p className="m-0">
            <strong>{translate("次に試すこと：")}</strong>
            {shownKpt.try}
          </p>
        </Card>
      )}
    </div>
  );
}
