// Step 3: the learner picks a target and a deadline, may talk the goal over with the tutor, and sets it.
import { useRef, useState } from "react";
import { aiCallOptions, sessionOfReply, sessionToResume, type AiSessionRef } from "@/ai/readiness";
import { getAiRunner } from "@/ai/runner";
import { AiGateNotice } from "@/aiSetup/AiGateNotice";
import { aiBlockReason, aiErrorText } from "@/aiSetup/blockReason";
import { markText, translate } from "@/i18n/translate";
import { Button, Card, Input } from "@/kit";
import { EstimatedScoreComputed, GoalAdviceGenerated, GoalAdviceRequested, GoalSet } from "@/record/catalogue";
import type { EventRecord } from "@/record/eventRecord";
import { studyRecord } from "@/record/studyRecord";
import { appStore, useAppState } from "@/shell/store/appStore";
import { toeicLr } from "@/studyCore/examDefinition";
import { RecordErrorCard } from "@/studyCore/recordView/RecordErrorCard";
import { RecordLoadingCard } from "@/studyCore/recordView/RecordLoadingCard";
import { useStudyRecord } from "@/studyCore/recordView/useStudyRecord";
import { latestEvent } from "@/studyCore/statistics/learnerLevel";
import { emitSignal } from "@/telemetry/telemetry";
import { ChatComposer } from "@/tutorChat/ChatComposer";
import { ChatView } from "@/tutorChat/ChatView";
import { toolActivityLabel } from "@/tutorChat/toolActivity";
import { requestGoalAdvice } from "./goalAdvice";
import { formatAdvice, goalTiers, localDateAfterWeeks, validateGoal, type GoalTiers } from "./goalRules";

interface Turn {
  role: "user" | "assistant";
  text: string;
}

const tierNames: Record<keyof GoalTiers, string> = {
  low: markText("低め"),
  mid: markText("中"),
  high: markText("高め"),
};

const consultFailure = markText(
  "相談の応答に失敗しました。サインイン状態とネットワークを確認して、もう一度お試しください。",
);

// The advice keeps its suggestion on a line of its own, which Markdown would fold into the paragraph.
const shownTurn = (turn: Turn): Turn =>
  turn.role === "assistant" ? { ...turn, text: turn.text.replace(/\n/g, "  \n") } : turn;

/** The latest estimate and the talk so far, as the study record holds them. */
function goalHistory(events: readonly EventRecord[]): { estimate: number | null; turns: Turn[] } {
  const turns: Turn[] = [];
  for (const record of events) {
    const asked = GoalAdviceRequested.parse(record);
    if (asked) turns.push({ role: "user", text: asked.message });
    const advised = GoalAdviceGenerated.parse(record);
    if (advised) turns.push({ role: "assistant", text: formatAdvice(advised) });
  }
  return { estimate: latestEvent(events, EstimatedScoreComputed)?.payload.mid ?? null, turns };
}

export function GoalScreen() {
  const record = useStudyRecord();
  if (record.phase === "failed")
    return <RecordErrorCard testId="goal-error" error={record.error} onRetry={record.retry} />;
  if (record.phase === "loading") return <RecordLoadingCard testId="goal-loading" />;
  return <GoalRoom events={record.events} />;
}

function GoalRoom({ events }: { events: readonly EventRecord[] }) {
  const app = useAppState();
  const blockReason = aiBlockReason(app);
  const [history] = useState(() => goalHistory(events));
  const estimate = history.estimate;
  const [target, setTarget] = useState(String(goalTiers(estimate, toeicLr).mid));
  const [deadline, setDeadline] = useState(() => localDateAfterWeeks(new Date(), 12));
  const [useData, setUseData] = useState(false);
  const [turns, setTurns] = useState<Turn[]>(history.turns);
  const [busy, setBusy] = useState(false);
  const [streaming, setStreaming] = useState("");
  const [stage, setStage] = useState<string | null>(null);
  const [tools, setTools] = useState<string[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [setMessage, setSetMessage] = useState<string | null>(null);
  const session = useRef<AiSessionRef | null>(null);
  const running = useRef(false);

  const tiers = goalTiers(estimate, toeicLr);

  async function send(message: string) {
    if (running.current || message.trim() === "") return;
    running.current = true;
    setBusy(true);
    setError(null);
    setTurns((list) => [...list, { role: "user", text: message }]);
    studyRecord()
      .append(GoalAdviceRequested.create({ message }))
      .catch((failure: unknown) => console.error("goal advice request not recorded", failure));
    const options = aiCallOptions(appStore.get());
    try {
      const answer = await requestGoalAdvice(getAiRunner(), {
        exam: toeicLr,
        estimate,
        target,
        deadline,
        message,
        resume: sessionToResume(session.current, options.model) ?? null,
        options,
        useLearnerData: useData,
        onProgress: (progress) => {
          if (progress.kind === "stage") setStage(translate(progress.label));
          else if (progress.kind === "delta") setStreaming((text) => text + progress.text);
          else {
            const label = toolActivityLabel(progress.name);
            setTools((labels) => (labels.includes(label) ? labels : [...labels, label]));
          }
        },
      });
      setTurns((list) => [...list, { role: "assistant", text: formatAdvice(answer.advice) }]);
      session.current = sessionOfReply(answer.sessionId, options.model) ?? session.current;
      studyRecord()
        .append(GoalAdviceGenerated.create({ ...answer.advice }))
        .catch((failure: unknown) => console.error("goal advice not recorded", failure));
    } catch (failure) {
      setError(aiErrorText(failure, translate(consultFailure), options.model));
    } finally {
      running.current = false;
      setBusy(false);
      setStreaming("");
      setStage(null);
      setTools([]);
    }
  }

  function consult() {
    void send(
      translate("目標スコア {targetScore} 点・期限 {deadline} の現実性を相談したいです。", {
        targetScore: target,
        deadline: deadline === "" ? translate("未設定") : deadline,
      }),
    );
  }

  async function setGoal() {
    setSetMessage(null);
    const targetScore = Number(target);
    const refusal = validateGoal(toeicLr, targetScore, deadline, new Date());
    setError(refusal);
    if (refusal) return;
    try {
      await studyRecord().append(GoalSet.create({ targetScore, deadline }));
      setSetMessage(translate("目標を設定しました: {targetScore} 点 / {deadline}", { targetScore, deadline }));
    } catch {
      setError(translate("目標の保存に失敗しました。もう一度お試しください。"));
    }
  }

  return (
    <div data-testid="goal" className="flex flex-col gap-4">
      <h2 className="m-0 text-lg font-semibold">{translate("STEP 3 — 目標設定 + AI 家庭教師の助言")}</h2>
      <p data-testid="goal-current" className="m-0">
        {translate("現在の推定スコア: ")}
        {estimate !== null ? translate("{currentMid} 点", { currentMid: estimate }) : translate("未測定")}
      </p>
      <AiGateNotice reason={blockReason} />
      <Card className="flex flex-col gap-3 p-4">
        <div data-testid="goal-tiers" className="flex flex-col gap-2">
          <span className="text-sm text-muted-foreground">
            {translate("目標スコアの目安（現在スコアから、選ぶと下の欄に反映）")}
          </span>
          <div className="flex flex-wrap gap-2">
            {(Object.keys(tierNames) as Array<keyof GoalTiers>).map((tier) => (
              <Button
                key={tier}
                variant="outline"
                data-testid={`goal-tier-${tier}`}
                onClick={() => setTarget(String(tiers[tier]))}
              >
                {translate(tierNames[tier])} {tiers[tier]}
              </Button>
            ))}
          </div>
        </div>
        <div className="flex flex-wrap items-end gap-3">
          <label className="flex flex-col gap-1 text-sm">
            {translate("目標")}
            <Input
              data-testid="goal-target"
              type="number"
              value={target}
              onChange={(event) => setTarget(event.target.value)}
            />
          </label>
          <label className="flex flex-col gap-1 text-sm">
            {translate("期限")}
            <Input
              data-testid="goal-deadline"
              type="date"
              value={deadline}
              onChange={(event) => setDeadline(event.target.value)}
            />
          </label>
        </div>
        <label className="flex items-center gap-2 text-sm">
          <input
            type="checkbox"
            data-testid="goal-use-data"
            checked={useData}
            onChange={(event) => setUseData(event.target.checked)}
          />
          {translate("📂 私の学習履歴も見て相談する（より的確・少し時間がかかります）")}
        </label>
        <div className="flex flex-wrap gap-2">
          {turns.length === 0 && (
            <Button
              data-testid="goal-consult"
              variant="outline"
              disabled={busy || blockReason !== null}
              onClick={consult}
            >
              {translate("AI 家庭教師に相談")}
            </Button>
          )}
          <Button data-testid="goal-set" onClick={() => void setGoal()}>
            {translate("目標を設定")}
          </Button>
        </div>
        {error && (
          <p data-testid="goal-error" role="alert" className="m-0 text-sm text-destructive">
            {error}
          </p>
        )}
        {setMessage && (
          <p data-testid="goal-set-msg" className="m-0 text-sm">
            {setMessage}
          </p>
        )}
      </Card>
      {(turns.length > 0 || busy) && (
        <Card data-testid="goal-advice" className="flex flex-col gap-3 p-4">
          <ChatView
            messages={turns.map(shownTurn)}
            streaming={busy ? streaming : null}
            stage={stage}
            tools={tools}
            onRate={(vote) => emitSignal("ai_feedback", { feature: "coach-goal", rating: vote })}
          />
          <ChatComposer
            testId="goal-chat-input"
            busy={busy}
            blocked={blockReason !== null}
            placeholder={translate("follow-up の質問を入力 (例: なぜ12週間？)")}
            onSubmit={(message) => void send(message)}
          />
        </Card>
      )}
    </div>
  );
}
