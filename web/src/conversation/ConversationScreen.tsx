// The AI conversation: a role-play with an AI partner in a chosen scene and level, ending with written
// feedback on the learner's English. The scene lives only while the screen is shown; the study record
// keeps what was said.
import { useEffect, useRef, useState } from "react";
import { aiCallOptions, sessionOfReply, sessionToResume, type AiSessionRef } from "@/ai/readiness";
import type { ProgressCallback } from "@/ai/progress";
import { getAiRunner } from "@/ai/runner";
import { AiGateNotice } from "@/aiSetup/AiGateNotice";
import { aiBlockReason, aiErrorText } from "@/aiSetup/blockReason";
import { markText, translate } from "@/i18n/translate";
import { Button, Card } from "@/kit";
import { MarkdownView } from "@/kit/markdown/markdown-view";
import { ConversationMessage, ConversationStarted } from "@/record/catalogue";
import type { EventRecord } from "@/record/eventRecord";
import { studyRecord } from "@/record/studyRecord";
import { appStore, useAppState } from "@/shell/store/appStore";
import { emitSignal } from "@/telemetry/telemetry";
import { rolePlayScenarios, type RolePlayScenario } from "@/tutor/prompts/rolePlay";
import { conversationFeedback, rolePlayOpening, rolePlayTurn } from "@/tutor/prompts/turns";
import { ChatComposer } from "@/tutorChat/ChatComposer";
import { ChatView } from "@/tutorChat/ChatView";
import { useModelPick } from "@/tutorChat/modelPick";
import { BandPicker } from "./BandPicker";
import { conversationHistory, hasConversation, type ChatMessage } from "./rolePlayChat";

const texts = {
  startFailed: markText("会話を開始できませんでした。サインイン状態とネットワークを確認してください。"),
  turnFailed: markText("（返答に失敗しました。もう一度試してください）"),
  feedbackFailed: markText("講評の生成に失敗しました。もう一度お試しください。"),
};

// The partner's 💡 correction comes on its own line; Markdown would fold it into the reply's paragraph.
const asMarkdown = (text: string) => text.replace(/\n(?=💡)/gu, "\n\n");

function remember(record: EventRecord) {
  studyRecord()
    .append(record)
    .catch(() => undefined);
}

export function ConversationScreen() {
  const app = useAppState();
  const blockReason = aiBlockReason(app);
  const modelPick = useModelPick();
  const [band, setBand] = useState(2);
  const [scene, setScene] = useState<RolePlayScenario | null>(null);
  const [messages, setMessages] = useState<ChatMessage[]>([]);
  const [busy, setBusy] = useState(false);
  const [streaming, setStreaming] = useState("");
  const [stage, setStage] = useState<string | null>(null);
  const [feedback, setFeedback] = useState<{ text: string; done: boolean } | null>(null);
  const session = useRef<AiSessionRef | null>(null);
  const running = useRef(false);
  // Each opened scene has its own number; a call that lands after the scene closed is not shown.
  const sceneNumber = useRef(0);
  const messagesNow = useRef<ChatMessage[]>([]);
  const open = useRef(true);

  useEffect(() => {
    open.current = true;
    return () => {
      open.current = false;
    };
  }, []);

  const current = (number: number) => open.current && sceneNumber.current === number;
  const setChat = (next: ChatMessage[]) => {
    messagesNow.current = next;
    setMessages(next);
  };

  async function call(work: (number: number, onProgress: ProgressCallback) => Promise<void>) {
    running.current = true;
    setBusy(true);
    setStreaming("");
    setStage(null);
    const number = sceneNumber.current;
    const onProgress: ProgressCallback = (progress) => {
      if (!current(number)) return;
      if (progress.kind === "stage") setStage(translate(progress.label));
      else if (progress.kind === "delta") setStreaming((text) => text + progress.text);
    };
    try {
      await work(number, onProgress);
    } finally {
      if (sceneNumber.current === number) running.current = false;
      if (current(number)) {
        setBusy(false);
        setStreaming("");
        setStage(null);
      }
    }
  }

  function startScene(scenario: RolePlayScenario) {
    if (running.current || blockReason !== null) return;
    sceneNumber.current += 1;
    session.current = null;
    setScene(scenario);
    setChat([]);
    setFeedback(null);
    remember(ConversationStarted.create({ scenarioId: scenario.id, band }));
    const options = aiCallOptions(appStore.get());
    void call(async (number, onProgress) => {
      try {
        const reply = await rolePlayOpening(getAiRunner(), scenario, band, onProgress, options);
        remember(ConversationMessage.create({ scenarioId: scenario.id, role: "assistant", text: reply.reply }));
        if (!current(number)) return;
        session.current = sessionOfReply(reply.sessionId, options.model);
        setChat([{ role: "assistant", text: reply.reply }]);
      } catch (failure) {
        if (!current(number)) return;
        setChat([
          { role: "assistant", text: aiErrorText(failure, translate(texts.startFailed), options.model), notice: true },
        ]);
      }
    });
  }

  function sendTurn(text: string) {
    if (running.current || blockReason !== null || !scene) return;
    const scenario = scene;
    const before = messagesNow.current;
    setChat([...before, { role: "user", text }]);
    remember(ConversationMessage.create({ scenarioId: scenario.id, role: "user", text }));
    const options = aiCallOptions(appStore.get());
    const resume = sessionToResume(session.current, options.model) ?? null;
    void call(async (number, onProgress) => {
      try {
        const reply = await rolePlayTurn(getAiRunner(), text, resume, onProgress, options, {
          scenario,
          band,
          history: conversationHistory(before),
        });
        remember(ConversationMessage.create({ scenarioId: scenario.id, role: "assistant", text: reply.reply }));
        if (!current(number)) return;
        session.current = sessionOfReply(reply.sessionId, options.model) ?? session.current;
        setChat([...messagesNow.current, { role: "assistant", text: reply.reply }]);
      } catch (failure) {
        if (!current(number)) return;
        setChat([
          ...messagesNow.current,
          { role: "assistant", text: aiErrorText(failure, translate(texts.turnFailed), options.model), notice: true },
        ]);
      }
    });
  }

  function summarise() {
    if (running.current || blockReason !== null || !hasConversation(messagesNow.current)) return;
    const history = conversationHistory(messagesNow.current);
    const options = aiCallOptions(appStore.get());
    const resume = sessionToResume(session.current, options.model) ?? null;
    setFeedback({ text: "", done: false });
    void call(async (number, onProgress) => {
      const streamInto: ProgressCallback = (progress) => {
        onProgress(progress);
        if (progress.kind === "delta" && current(number))
          setFeedback((box) => ({ text: (box?.text ?? "") + progress.text, done: false }));
      };
      try {
        const reply = await conversationFeedback(getAiRunner(), history, resume, streamInto, options);
        if (!current(number)) return;
        setFeedback({ text: reply.reply, done: true });
        emitSignal("feature_used", { feature: "conversation", action: "complete", band: null, value: history.length });
      } catch (failure) {
        if (!current(number)) return;
        setFeedback({ text: aiErrorText(failure, translate(texts.feedbackFailed), options.model), done: true });
      }
    });
  }

  function end() {
    sceneNumber.current += 1;
    running.current = false;
    session.current = null;
    setScene(null);
    setChat([]);
    setFeedback(null);
    setBusy(false);
    setStreaming("");
    setStage(null);
  }

  const blocked = blockReason !== null;
  return (
    <div data-testid="conversation" className="flex flex-col gap-3">
      <p className="m-0 text-sm text-muted-foreground">
        {translate(
          "AI 自由会話 — 場面を選んで AI と英語で会話します。間違えたら 💡 でやさしく直してくれます。瞬間英作文で作った“英会話脳”の実践の場です。",
        )}
      </p>
      <AiGateNotice reason={blockReason} />
      {!scene ? (
        <div className="flex flex-col gap-3">
          <BandPicker band={band} testIdPrefix="conv" onChoose={setBand} />
          <div className="grid gap-2" style={{ gridTemplateColumns: "repeat(auto-fill, minmax(200px, 1fr))" }}>
            {rolePlayScenarios.map((scenario) => (
              <Button
                key={scenario.id}
                variant="outline"
                data-testid={`conv-scenario-${scenario.id}`}
                disabled={busy || blocked}
                onClick={() => startScene(scenario)}
              >
                {translate(scenario.title)}
              </Button>
            ))}
          </div>
        </div>
      ) : (
        <Card data-testid="conv-chat" className="flex flex-col gap-2 p-4" style={{ height: "60vh", minHeight: 360 }}>
          <div className="flex items-center gap-2">
            <p className="m-0 flex-1 font-semibold">
              {translate("{title}（B{band}）", { title: translate(scene.title), band })}
            </p>
            <Button
              size="sm"
              variant="outline"
              data-testid="conv-summary"
              disabled={busy || blocked || !hasConversation(messages)}
              onClick={summarise}
            >
              {translate("まとめ講評")}
            </Button>
            <Button size="sm" variant="outline" data-testid="conv-end" onClick={end}>
              {translate("終わる")}
            </Button>
          </div>
          <ChatView
            testId="conv-thread"
            messages={messages.map((message) => ({
              role: message.role,
              text: message.role === "assistant" ? asMarkdown(message.text) : message.text,
              unrated: message.notice,
            }))}
            streaming={busy && feedback === null ? asMarkdown(streaming) : null}
            stage={stage}
            empty={<p className="m-0 text-sm text-muted-foreground">{translate("会話を準備しています…")}</p>}
            onRate={(rating) => emitSignal("ai_feedback", { feature: "conversation", rating })}
          />
          <ChatComposer
            testId="conv-input"
            enableMic
            micLang="en-US"
            placeholder={translate("英語で返信 (🎤で話すか、入力 → Enter 送信)")}
            blocked={blocked}
            busy={busy}
            model={modelPick}
            onSubmit={sendTurn}
          />
        </Card>
      )}
      {feedback && (
        <Card data-testid="conv-summary-box" className="flex flex-col gap-2 p-4">
          <p className="m-0 font-semibold">{translate("📝 まとめ講評")}</p>
          {feedback.text ? (
            <MarkdownView text={feedback.text} />
          ) : (
            <p className="m-0 text-sm">{translate("作成中…")}</p>
          )}
        </Card>
      )}
    </div>
  );
}
