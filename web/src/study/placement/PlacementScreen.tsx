import { useState } from "react";
import { ReadingStem } from "@/studyCore/answer/ReadingStem";
import { listeningPartRules, shownScript, spokenText } from "@/content/listeningPresentation";
import { pointLabel } from "@/content/placementBlueprint";
import { listeningItem, readingItem, usePublishPageContext, type PageContext } from "@/content/pageContext/pageContext";
import { markText, translate } from "@/i18n/translate";
import { Button, Card, cn } from "@/kit";
import type { PageId } from "@/shell/navigation/pageIds";
import { AudioPlayer } from "@/studyCore/answer/audio/AudioPlayer";
import {
  halfwayNotes,
  levelForScore,
  placementAreaOrder,
  questionsToPrecision,
  scoreRange,
  type PlacementState,
} from "./placementModel";
import type { AskedItem, Item, PlacementResult, StartForm } from "./placementSession";
import {
  areaLabels,
  canDoLines,
  confidences,
  courseLabels,
  eikenLabels,
  experiences,
  purposes,
  type Confidence,
  type Purpose,
} from "./placementTexts";
import { usePlacementTest } from "./usePlacementTest";

const PART2_INSTRUCTION = markText("「▶ 再生」ボタンで発言と 3 つの応答を聞き、最も適切な応答を選んでください。");

const skillName = (skill: string) => translate(pointLabel(skill) ?? skill);
const isListening = (item: Item) => item.area === "listening";

/**
 * While an item is shown the tutor sees it in test mode, unanswered and ungraded, so it helps
 * without giving the answer away; at other times there is nothing to see.
 */
export function placementPageContext(item: Item | null, number: number): PageContext | null {
  if (!item) return null;
  const state = { n: number, picked: null, graded: false };
  return {
    mode: "test",
    items: [isListening(item) ? listeningItem(item.question, state) : readingItem(item.question, state)],
  };
}

/** The live placement test: a short form, then one item at a time until the estimate is precise enough. */
export function PlacementScreen({ onNavigate }: { onNavigate?: (page: PageId) => void }) {
  const test = usePlacementTest();
  const { phase, session, result } = test;
  const shownItem = phase === "running" ? (session?.current ?? null) : null;
  const shownNumber = (session?.state.answered ?? 0) + (test.answered ? 0 : 1);
  usePublishPageContext(placementPageContext(shownItem, shownNumber));

  return (
    <div data-testid="diagnostic" className="flex flex-col gap-4">
      {phase === "intro" && <PlacementIntro busy={test.busy} error={test.error} onStart={test.start} />}
      {phase === "running" && session?.current && (
        <PlacementCard
          item={session.current}
          state={session.state}
          asked={test.answered ? session.asked.at(-1)! : null}
          onAnswer={test.answer}
          onNext={test.next}
          onStopNow={test.stopNow}
        />
      )}
      {phase === "halfway" && session && (
        <PlacementHalfway state={session.state} onContinue={test.resume} onStop={test.stopNow} />
      )}
      {phase === "result" && session && result && (
        <PlacementResultView
          result={result}
          state={session.state}
          asked={session.asked}
          error={test.error}
          busy={test.busy}
          onRetry={test.retryRecord}
          onRestart={test.restart}
          onNavigate={onNavigate}
        />
      )}
    </div>
  );
}

function Toggle({
  pressed,
  testId,
  label,
  onClick,
}: {
  pressed: boolean;
  testId: string;
  label: string;
  onClick: () => void;
}) {
  return (
    <Button
      size="sm"
      variant={pressed ? "default" : "outline"}
      aria-pressed={pressed}
      data-testid={testId}
      onClick={onClick}
    >
      {translate(label)}
    </Button>
  );
}

function PlacementIntro({
  busy,
  error,
  onStart,
}: {
  busy: boolean;
  error: string | null;
  onStart: (form: StartForm) => void;
}) {
  const [purpose, setPurpose] = useState<Purpose>("toeic");
  const [experience, setExperience] = useState("none");
  const [confidence, setConfidence] = useState<Confidence>("average");
  return (
    <Card className="flex flex-col gap-4 p-5">
      <h2 className="text-base font-bold">
        {translate("ライブ診断 — 答えるたびに、今の力の推定がはっきりしていきます")}
      </h2>
      <p className="text-sm leading-relaxed">
        {translate(
          "これから 15 問くらい出します。分からない問題は「わからない」を押してください。当てずっぽうで答えるより、あなたに合うスタートを正確に選べます。途中でやめても、そこまでの結果は見られます。",
        )}
      </p>
      <fieldset className="flex flex-col gap-2">
        <legend className="mb-1 text-sm font-bold">{translate("1. いちばんの目的は？")}</legend>
        <div className="flex flex-wrap gap-2">
          {purposes.map((option) => (
            <Toggle
              key={option.key}
              pressed={purpose === option.key}
              testId={`placement-purpose-${option.key}`}
              label={option.label}
              onClick={() => setPurpose(option.key)}
            />
          ))}
        </div>
      </fieldset>
      <label className="flex flex-col gap-2">
        <span className="text-sm font-bold">{translate("2. TOEIC か英検を受けたことはありますか？")}</span>
        <select
          data-testid="placement-experience"
          value={experience}
          onChange={(event) => setExperience(event.target.value)}
          className="max-w-md rounded-md border border-border bg-background px-3 py-2 text-sm text-foreground"
        >
          {experiences.map((option) => (
            <option key={option.key} value={option.key}>
              {translate(option.label)}
            </option>
          ))}
        </select>
      </label>
      <fieldset className="flex flex-col gap-2">
        <legend className="mb-1 text-sm font-bold">{translate("3. 今の英語の手応えは？")}</legend>
        <div className="flex flex-wrap gap-2">
          {confidences.map((option) => (
            <Toggle
              key={option.key}
              pressed={confidence === option.key}
              testId={`placement-confidence-${option.key}`}
              label={option.label}
              onClick={() => setConfidence(option.key)}
            />
          ))}
        </div>
      </fieldset>
      <Button
        data-testid="diagnostic-generate"
        className="self-start"
        disabled={busy}
        onClick={() => onStart({ purpose, experience, confidence })}
      >
        {translate("診断を始める")}
      </Button>
      {error && (
        <p data-testid="placement-error" role="alert" className="text-sm text-destructive">
          {translate(error)}
        </p>
      )}
    </Card>
  );
}

function Bar({ from, to, testId }: { from: number; to: number; testId?: string }) {
  const left = Math.min(100, Math.max(0, from));
  const width = Math.max(1, Math.min(100, Math.max(0, to)) - left);
  return (
    <div className="relative h-2 w-full rounded-full bg-muted" data-testid={testId}>
      <div className="absolute h-2 rounded-full bg-primary" style={{ left: `${left}%`, width: `${width}%` }} />
    </div>
  );
}

function LivePanel({ state, shownNumber }: { state: PlacementState; shownNumber: number }) {
  const range = scoreRange(state);
  return (
    <div data-testid="placement-live" className="flex flex-col gap-2 rounded-md border border-border p-3 text-sm">
      <div className="flex items-center justify-between">
        <span data-testid="placement-progress" className="font-bold">
          {translate("問 {n}", { n: shownNumber })}
        </span>
        <span data-testid="placement-range">
          {translate("推定 {low}〜{high} 点", { low: range.low, high: range.high })}
        </span>
      </div>
      <Bar from={((range.low - 10) / 980) * 100} to={((range.high - 10) / 980) * 100} />
      <div className="grid grid-cols-2 gap-x-4 gap-y-1">
        {placementAreaOrder.map((area) => {
          const count = state.areas.find((entry) => entry.area === area)?.answered ?? 0;
          return (
            <div key={area} className="flex flex-col gap-0.5 text-xs">
              <span>
                {translate(areaLabels[area])}
                {count >= 4 ? translate("（確か）") : ""}
              </span>
              <Bar from={0} to={Math.min(100, count * 20)} />
            </div>
          );
        })}
      </div>
    </div>
  );
}

const FEEDBACK = {
  correct: markText("正解です。次は少しだけ難しい問題にします。"),
  wrong: markText("この問題は今は難しめでした。次は少しやさしくします。"),
  unknown: markText("分かりました。次はもう少しやさしい問題にします。"),
} as const;

function PlacementCard(props: {
  item: Item;
  state: PlacementState;
  asked: AskedItem | null;
  onAnswer: (choice: string | null) => void;
  onNext: () => void;
  onStopNow: () => void;
}) {
  const { item, state, asked, onAnswer, onNext, onStopNow } = props;
  const question = item.question;
  const listening = isListening(item);
  const hideText = listening && listeningPartRules(question.part).hideChoiceText;
  const warmup = asked ? state.answered <= 2 : state.answered < 2;
  return (
    <Card data-testid="placement-card" className="flex flex-col gap-4 p-5">
      <LivePanel state={state} shownNumber={asked ? state.answered : state.answered + 1} />
      <p className="text-xs font-bold text-muted-foreground">
        {translate(areaLabels[item.area as keyof typeof areaLabels])}
        {warmup ? translate("（ウォームアップ）") : ""}
      </p>
      {listening && question.script && (
        <AudioPlayer
          key={question.id}
          testId="placement-play"
          audioUrl={question.audioUrl}
          script={spokenText({ part: question.part, script: question.script, choices: question.choices })}
        />
      )}
      <div data-testid="placement-stem" className="flex flex-col gap-3 text-sm leading-relaxed">
        {listening && question.part === 2 ? translate(PART2_INSTRUCTION) : <ReadingStem stem={question.stem} />}
      </div>
      <div className="flex flex-col gap-1.5">
        {question.choices.map(({ key, text }) => (
          <button
            key={key}
            type="button"
            data-testid={`placement-choice-${key}`}
            disabled={asked !== null}
            aria-pressed={asked?.choice === key}
            onClick={() => onAnswer(key)}
            className={cn(
              "rounded-md border border-border px-3 py-2 text-left text-sm transition-colors",
              asked === null && "hover:bg-muted",
              asked?.choice === key && "border-primary bg-primary-soft font-medium",
            )}
          >
            {hideText && asked === null ? `(${key})` : `(${key}) ${text}`}
          </button>
        ))}
        <Button
          variant="outline"
          data-testid="placement-unknown"
          disabled={asked !== null}
          onClick={() => onAnswer(null)}
        >
          {translate("わからない")}
        </Button>
      </div>
      {asked && (
        <div className="flex flex-col gap-3">
          {listening && question.script && (
            <p data-testid="placement-script" className="whitespace-pre-wrap rounded-md bg-muted p-3 text-xs">
              {translate("読み上げた文")}:{" "}
              {shownScript({ part: question.part, script: question.script, choices: question.choices })}
            </p>
          )}
          <p data-testid="placement-feedback" className="text-sm">
            {translate(FEEDBACK[asked.outcome])}
          </p>
          <div className="flex flex-wrap gap-2">
            <Button data-testid="placement-next" onClick={onNext}>
              {translate("次へ")}
            </Button>
            {state.answered >= 5 && (
              <Button variant="outline" data-testid="placement-stop-now" onClick={onStopNow}>
                {translate("ここで結果を見る")}
              </Button>
            )}
          </div>
        </div>
      )}
    </Card>
  );
}

function PlacementHalfway({
  state,
  onContinue,
  onStop,
}: {
  state: PlacementState;
  onContinue: () => void;
  onStop: () => void;
}) {
  const range = scoreRange(state);
  const { cefr } = levelForScore(range.mid);
  return (
    <Card data-testid="placement-mid" className="flex flex-col gap-3 p-5">
      <p className="text-sm font-bold">{translate("ここまで {n} 問", { n: state.answered })}</p>
      <p className="text-2xl font-bold">{translate("{low}〜{high} 点", { low: range.low, high: range.high })}</p>
      <p className="text-sm">
        {translate("TOEIC の推定です。CEFR では {cefr} のあたりです（{eiken}）。", {
          cefr,
          eiken: translate(eikenLabels[cefr]),
        })}
      </p>
      <ul className="flex flex-col gap-1 text-sm">
        {halfwayNotes(state).map((note) => (
          <li key={`${note.area}:${note.skill}`}>
            {translate(
              note.steady ? "{area}：{skill}の問題は安定しています。" : "{area}：{skill}は伸ばしどころの候補です。",
              {
                area: translate(areaLabels[note.area]),
                skill: skillName(note.skill),
              },
            )}
          </li>
        ))}
      </ul>
      <p className="text-sm text-muted-foreground">
        {translate("あと {n} 問ほどで、コースを決められるだけ幅が狭まります。", { n: questionsToPrecision(state) })}
      </p>
      <div className="flex flex-wrap gap-2">
        <Button data-testid="placement-continue" onClick={onContinue}>
          {translate("続ける")}
        </Button>
        <Button variant="outline" data-testid="placement-stop" onClick={onStop}>
          {translate("ここで結果を見る")}
        </Button>
      </div>
    </Card>
  );
}

function PlacementResultView(props: {
  result: PlacementResult;
  state: PlacementState;
  asked: readonly AskedItem[];
  error: string | null;
  busy: boolean;
  onRetry: () => void;
  onRestart: () => void;
  onNavigate?: (page: PageId) => void;
}) {
  const { result, state, asked, error, busy, onRetry, onRestart, onNavigate } = props;
  const { range, cefr, course, focus } = result;
  const eiken = translate(eikenLabels[cefr]);
  const misses = asked.filter((entry) => entry.outcome !== "correct");
  return (
    <Card data-testid="diagnostic-score" className="flex flex-col gap-4 p-5">
      <div className="flex flex-wrap items-baseline gap-3">
        <span data-testid="placement-cefr" className="text-2xl font-bold">
          CEFR {cefr}
        </span>
        <span data-testid="placement-course" className="rounded-full bg-primary-soft px-3 py-1 text-sm font-bold">
          {translate(courseLabels[course])}
        </span>
      </div>
      {range.high - range.low <= 250 ? (
        <p data-testid="placement-score" className="text-base font-bold">
          {translate("TOEIC 推定 {low}〜{high} 点（{eiken}）", { low: range.low, high: range.high, eiken })}
        </p>
      ) : (
        <p className="text-sm">
          {translate("点数の幅はまだ広いので出していません。あと {n} 問ほど答えると、幅が狭まります。", {
            n: questionsToPrecision(state),
          })}
        </p>
      )}
      <section className="flex flex-col gap-1">
        <h3 className="text-sm font-bold">{translate("いまできること")}</h3>
        <ul className="list-disc pl-5 text-sm">
          {canDoLines[cefr].map((line) => (
            <li key={line}>{translate(line)}</li>
          ))}
        </ul>
      </section>
      <section className="flex flex-col gap-1">
        <h3 className="text-sm font-bold">{translate("力ごとの結果")}</h3>
        <ul data-testid="placement-areas" className="list-disc pl-5 text-sm">
          {placementAreaOrder.map((area) => {
            const entry = result.areas[area];
            const label = translate(areaLabels[area]);
            return (
              <li key={area}>
                {entry
                  ? translate("{area}：{n} 問中 {ok} 問正解", { area: label, n: entry.answered, ok: entry.correct })
                  : translate("{area}：まだ測っていません", { area: label })}
              </li>
            );
          })}
        </ul>
      </section>
      {focus && (
        <section className="flex flex-col gap-1">
          <h3 className="text-sm font-bold">{translate("いちばんの伸ばしどころ")}</h3>
          <p data-testid="placement-focus" className="text-sm">
            {focus.skill
              ? translate("{area}：{skill}。{n} 問中 {ok} 問正解でした。", {
                  area: translate(areaLabels[focus.area]),
                  skill: skillName(focus.skill),
                  n: focus.answered,
                  ok: focus.correct,
                })
              : translate("{area}。{n} 問中 {ok} 問正解でした。", {
                  area: translate(areaLabels[focus.area]),
                  n: focus.answered,
                  ok: focus.correct,
                })}
          </p>
        </section>
      )}
      <div className="flex flex-wrap gap-2">
        <Button data-testid="placement-to-weakness" onClick={() => onNavigate?.("weakness")}>
          {translate("弱点ドリルで最初の 5 問を解く")}
        </Button>
        <Button variant="outline" data-testid="diagnostic-to-goal" onClick={() => onNavigate?.("goal")}>
          {translate("目標を決める →")}
        </Button>
      </div>
      {misses.length > 0 && (
        <details data-testid="placement-misses" className="rounded-md border border-border p-3 text-sm">
          <summary className="cursor-pointer">
            {translate("間違えた問題を解説つきで見直す（{n} 問）", { n: misses.length })}
          </summary>
          <ol className="mt-3 flex flex-col gap-4">
            {misses.map(({ item, choice }) => (
              <MissedItem key={item.question.id} item={item} choice={choice} />
            ))}
          </ol>
        </details>
      )}
      {result.stoppedEarly && (
        <p className="text-sm text-muted-foreground">
          {translate("途中で終えた結果です。もう一度診断すると、前と違う問題で測り直せます。")}
        </p>
      )}
      {error && (
        <div className="flex flex-wrap items-center gap-2">
          <p data-testid="placement-record-error" role="alert" className="text-sm text-destructive">
            {translate(error)}
          </p>
          <Button size="sm" variant="outline" data-testid="placement-record-retry" disabled={busy} onClick={onRetry}>
            {translate("もう一度保存する")}
          </Button>
        </div>
      )}
      <Button variant="outline" data-testid="placement-restart" className="self-start" onClick={onRestart}>
        {translate("もう一度診断する")}
      </Button>
    </Card>
  );
}

function MissedItem({ item, choice }: { item: Item; choice: string | null }) {
  const { question } = item;
  const right = question.choices.find((entry) => entry.key === question.answer);
  return (
    <li className="flex flex-col gap-1">
      {isListening(item) && question.script && (
        <p className="whitespace-pre-wrap text-xs text-muted-foreground">
          {translate("読み上げた文")}:{" "}
          {shownScript({ part: question.part, script: question.script, choices: question.choices })}
        </p>
      )}
      <ReadingStem stem={question.stem} />
      <p>
        {translate("正解: ({key}) {text}", { key: question.answer, text: right?.text ?? "" })}
        {choice === null ? translate(" ・ 「わからない」") : translate(" ・ あなたの答え: ({key})", { key: choice })}
      </p>
      {question.explanation && <p className="text-muted-foreground">{question.explanation}</p>}
    </li>
  );
}
