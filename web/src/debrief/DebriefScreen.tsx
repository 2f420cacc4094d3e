// The debrief room: the learner tells the persona how an exam went, and the result the AI draws from the
// talk is recorded with the persona's closing line. A visit opens with the latest stored result on its
// card; one result that differs from it may still be recorded in the visit, so a later exam is not
// locked out by an earlier one.
import { useRef, useState } from "react";
import { aiCallOptions, sessionOfReply, sessionToResume, type AiSessionRef } from "@/ai/readiness";
import { getAiRunner } from "@/ai/runner";
import { AiGateNotice } from "@/aiSetup/AiGateNotice";
import { aiBlockReason, aiErrorText } from "@/aiSetup/blockReason";
import { localDateText } from "@/goals/goalRules";
import { markText, translate } from "@/i18n/translate";
import { Button, Card } from "@/kit";
import { DebriefMessageRecorded, ExamResultReported, GoalSet } from "@/record/catalogue";
import type { EventRecord } from "@/record/eventRecord";
import { studyRecord } from "@/record/studyRecord";
import type { PageId } from "@/shell/navigation/pageIds";
import { appStore, useAppState } from "@/shell/store/appStore";
import { toeicLr } from "@/studyCore/examDefinition";
import { RecordErrorCard } from "@/studyCore/recordView/RecordErrorCard";
import { RecordLoadingCard } from "@/studyCore/recordView/RecordLoadingCard";
import { useStudyRecord } from "@/studyCore/recordView/useStudyRecord";
import { latestEvent } from "@/studyCore/statistics/learnerLevel";
import { emitSignal } from "@/telemetry/telemetry";
import { personaById, type Persona } from "@/tutor/personas/personas";
import { ChatComposer } from "@/tutorChat/ChatComposer";
import { ChatView } from "@/tutorChat/ChatView";
import { useModelPick } from "@/tutorChat/modelPick";
import { debriefTurn, isNewResult, outcomeOf, type ExamResult } from "./debriefTurn";

interface Message {
  role: "user" | "assistant";
  text: string;
}

const turnFailure = markText(
  "ふり返りの応答に失敗しました。サインイン状態とネットワークを確認して、もう一度お試しください。",
);

function ResultCard({
  result,
  target,
  persona,
  onNavigate,
}: {
  result: ExamResult;
  target: number | null;
  persona: Persona;
  onNavigate?: (page: PageId) => void;
}) {
  const outcome = outcomeOf(result, target);
  const line = persona.recordLines?.[outcome.kind];
  const gap = "gap" in outcome ? outcome.gap : 0;
  return (
    <Card
      data-testid="debrief-captured"
      data-outcome={outcome.kind}
      className="flex flex-col gap-2 p-4"
      style={{ borderColor: persona.color, background: `${persona.color}1a` }}
    >
      <p className="m-0 font-semibold">
        {"📋 "}
        {translate("受験結果を記録しました")}
      </p>
      {result.taken ? (
        <div data-testid="debrief-record-facts" className="flex flex-wrap items-center gap-2 text-sm">
          <span className="rounded border px-2">
            {result.kind === "official" ? translate("公式") : translate("模試")}
          </span>
          {result.score !== null && <span>{translate("{score} 点", { score: result.score })}</span>}
          {result.takenOn && <span>{result.takenOn}</span>}
          {(outcome.kind === "achieved" || outcome.kind === "below") && (
            <span data-testid="debrief-record-goal" data-outcome={outcome.kind}>
              {outcome.kind === "achieved"
                ? translate("🎯 目標の {targetScore} 点を達成", { targetScore: outcome.target })
                : translate("目標の {targetScore} 点まで あと {gap} 点", { targetScore: outcome.target, gap })}
            </span>
          )}
        </div>
      ) : (
        <p className="m-0 text-sm">{translate("「まだ受けていない」と記録しました。")}</p>
      )}
      {line && (
        <p data-testid="debrief-record-line" className="m-0 text-sm">
          <strong>{translate(persona.name)}</strong> {translate(line, { gap })}
        </p>
      )}
      <div className="flex items-center gap-2 text-sm text-muted-foreground">
        {translate("進捗の画面に反映されます。")}
        {onNavigate && (
          <Button
            size="sm"
            variant="outline"
            data-testid="debrief-record-progress"
            onClick={() => onNavigate("progress")}
          >
            {translate("進捗を見る")}
          </Button>
        )}
      </div>
    </Card>
  );
}

/** The latest stored result, as its card shows it. */
function latestResult(events: readonly EventRecord[]): ExamResult | null {
  const latest = latestEvent(events, ExamResultReported)?.payload;
  if (!latest) return null;
  return {
    taken: latest.taken,
    kind: latest.kind,
    score: latest.score ?? null,
    takenOn: latest.takenOn ?? null,
    note: latest.note ?? null,
  };
}

export function DebriefScreen({ onNavigate }: { onNavigate?: (page: PageId) => void }) {
  const record = useStudyRecord();
  if (record.phase === "failed")
    return <RecordErrorCard testId="debrief-error" error={record.error} onRetry={record.retry} />;
  if (record.phase === "loading") return <RecordLoadingCard testId="debrief-loading" />;
  return <DebriefRoom events={record.events} onNavigate={onNavigate} />;
}

function DebriefRoom({ events, onNavigate }: { events: readonly EventRecord[]; onNavigate?: (page: PageId) => void }) {
  const app = useAppState();
  const persona = personaById(app.persona);
  const blockReason = aiBlockReason(app);
  const [messages, setMessages] = useState<Message[]>(() =>
    DebriefMessageRecorded.read(events).map(({ payload }) => ({ role: payload.role, text: payload.text })),
  );
  const [target] = useState(() => latestEvent(events, GoalSet)?.payload.targetScore ?? null);
  const [captured, setCaptured] = useState<ExamResult | null>(() => latestResult(events));
  const [busy, setBusy] = useState(false);
  const [streaming, setStreaming] = useState("");
  const [stage, setStage] = useState<string | null>(null);
  const [tools, setTools] = useState<string[]>([]);
  const [error, setError] = useState<string | null>(null);
  const modelPick = useModelPick();
  const session = useRef<AiSessionRef | null>(null);
  const running = useRef(false);
  // The latest stored result when the visit opened, and whether the visit has recorded one since.
  const stored = useRef(captured);
  const recorded = useRef(false);

  async function send(message: string) {
    if (running.current || message.trim() === "") return;
    running.current = true;
    setBusy(true);
    setError(null);
    setStreaming("");
    setStage(null);
    setTools([]);
    setMessages((list) => [...list, { role: "user", text: message }]);
    studyRecord()
      .append(DebriefMessageRecorded.create({ role: "user", text: message }))
      .catch((failure: unknown) => console.error("debrief message not recorded", failure));
    const options = aiCallOptions(appStore.get());
    try {
      const answer = await debriefTurn(getAiRunner(), {
        exam: toeicLr,
        target,
        message,
        sessionId: sessionToResume(session.current, options.model) ?? null,
        options,
        today: localDateText(new Date()),
        onProgress: (progress) => {
          if (progress.kind === "stage") setStage(translate(progress.label));
          else if (progress.kind === "delta") setStreaming((text) => text + progress.text);
          else setTools((names) => (names.includes(progress.name) ? names : [...names, progress.name]));
        },
      });
      session.current = sessionOfReply(answer.sessionId, options.model) ?? session.current;
      studyRecord()
        .append(DebriefMessageRecorded.create({ role: "assistant", text: answer.turn.reply }))
        .catch((failure: unknown) => console.error("debrief reply not recorded", failure));
      const result = answer.turn.result;
      if (result && !recorded.current && isNewResult(result, stored.current)) {
        recorded.current = true;
        await studyRecord().append(ExamResultReported.create({ ...result }));
        setCaptured(result);
      }
      setMessages((list) => [...list, { role: "assistant", text: answer.turn.reply }]);
    } catch (failure) {
      setError(aiErrorText(failure, translate(turnFailure), options.model));
    } finally {
      running.current = false;
      setBusy(false);
      setStreaming("");
      setStage(null);
      setTools([]);
    }
  }

  return (
    <div data-testid="debrief" className="flex flex-col gap-3" style={{ minHeight: "calc(100vh - 8rem)" }}>
      <p className="m-0 text-sm text-muted-foreground">
        {translate("受けてきた試験のふり返りルームです。会話しながら結果を記録します（スコアは覚えている範囲でOK）。")}
      </p>
      <AiGateNotice reason={blockReason} />
      <ChatView
        messages={[
          { role: "assistant" as const, text: translate(persona.debriefGreeting), unrated: true },
          ...messages,
        ]}
        streaming={busy ? streaming : null}
        stage={stage}
        tools={tools}
        tint={persona.color}
        onRate={(vote) => emitSignal("ai_feedback", { feature: "coach-debrief", rating: vote })}
      />
      {captured && <ResultCard result={captured} target={target} persona={persona} onNavigate={onNavigate} />}
      {error && (
        <p data-testid="debrief-error" role="alert" className="m-0 text-sm text-destructive">
          {error}
        </p>
      )}
      <div data-testid="debrief-composer">
        <ChatComposer
          busy={busy}
          blocked={blockReason !== null}
          placeholder={translate("受けてきた結果を話す (Enter で送信)")}
          model={modelPick}
          onSubmit={(message) => void send(message)}
        />
      </div>
    </div>
  );
}
