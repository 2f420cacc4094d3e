import type { ProgressCallback } from "@/ai/progress";
import type { EventRecord } from "@/record/eventRecord";
import type { TurnReply } from "@/tutor/prompts/turns";
import type { TutorContext } from "@/tutor/prompts/tutorPrompt";
import { createChatSession, failedReplyText, type ChatAi } from "./chatSession";

interface Call {
  message: string;
  context: TutorContext;
  sessionId: string | null;
  model: string;
  onProgress: ProgressCallback;
  resolve(reply: TurnReply): void;
  reject(failure: unknown): void;
}

function setup(ai: Partial<ChatAi> = {}, records: EventRecord[] = []) {
  const calls: Call[] = [];
  let persona = "mika";
  let questions: string | null = null;
  const session = createChatSession({
    ai: () => ({
      model: "sonnet",
      modelProfiles: { claude: {}, chatgpt: {} },
      gptModels: [],
      aiExplicit: false,
      readiness: { claude: true, chatgpt: true },
      options: { model: "sonnet", language: "ja" },
      persona,
      ...ai,
    }),
    runTurn: (message, context, sessionId, onProgress, options) =>
      new Promise((resolve, reject) =>
        calls.push({ message, context, sessionId, model: options.model, onProgress, resolve, reject }),
      ),
    append: async (record) => {
      records.push(record);
    },
    readAll: async () => [...records],
    questionBlock: () => questions,
    weaknessBlock: () => "【学習者の弱点】",
    providerUnusable: (_, failure) => String(failure).includes("起動失敗"),
    failureText: (failure, model) => (String(failure).includes("rate_limit") ? `limit:${model}` : null),
    translateStage: (label) => `«${label}»`,
  });
  const where = { screen: "復習", screens: [{ id: "review", label: "復習" }] };
  const send = (text: string) => session.send(text, where);
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  return {
    session,
    calls,
    records,
    send,
    settle,
    state: () => session.store.get(),
    setPersona: (id: string) => (persona = id),
    setQuestions: (block: string | null) => (questions = block),
    recorded: () => records.map((record) => [record.type, record.payload, record.sessionId]),
  };
}

test("a turn streams its stages and text, then records and shows the reply with its session", async () => {
  const t = setup();
  t.setQuestions("Q1");
  const sent = t.send("この問題のヒントを");
  await t.settle();
  expect(t.calls[0]).toMatchObject({ sessionId: null, context: { questions: "Q1", weakness: "【学習者の弱点】" } });
  t.calls[0]?.onProgress({ kind: "stage", label: "thinking" });
  t.calls[0]?.onProgress({ kind: "delta", text: "まず" });
  expect(t.state()).toMatchObject({ stage: "«thinking»", streaming: "まず" });
  t.calls[0]?.resolve({ reply: "まず主語を見ます", sessionId: "s1" });
  await sent;
  expect(t.state()).toMatchObject({
    streaming: null,
    session: { provider: "claude", id: "s1" },
    messages: [
      { role: "user", text: "この問題のヒントを" },
      { role: "assistant", text: "まず主語を見ます" },
    ],
  });
  const started = t.records[0];
  expect(t.recorded()).toEqual([
    ["conversation_started", { scenarioId: "teacher-chat", band: 0, persona: "mika" }, null],
    [
      "conversation_message",
      { scenarioId: "teacher-chat", role: "user", text: "この問題のヒントを", conversationId: started?.id },
      null,
    ],
    [
      "conversation_message",
      {
        scenarioId: "teacher-chat",
        role: "assistant",
        text: "まず主語を見ます",
        provider: "claude",
        conversationId: started?.id,
      },
      "s1",
    ],
  ]);

  // The next turn resumes the session and sends only what changed; leaving the questions says so.
  t.setQuestions(null);
  const second = t.send("ありがとう");
  await t.settle();
  expect(t.calls[1]).toMatchObject({ sessionId: "s1", context: { questions: null } });
  expect(t.calls[1]?.context).not.toHaveProperty("weakness");
  t.calls[1]?.resolve({ reply: "どういたしまして", sessionId: "s1" });
  await second;
});

test("a second send while a turn runs is ignored", async () => {
  const t = setup();
  void t.send("one");
  void t.send("two");
  await t.settle();
  expect(t.calls.map((call) => call.message)).toEqual(["one"]);
});

test("a reply that lands after a reset is recorded for its own conversation, never shown, and not restored", async () => {
  const records: EventRecord[] = [];
  const t = setup({}, records);
  const sent = t.send("first");
  await t.settle();
  t.session.reset();
  t.calls[0]?.resolve({ reply: "late", sessionId: "old" });
  await sent;
  expect(t.state()).toMatchObject({ messages: [], session: null, marked: true });
  expect(t.recorded().map(([type, payload]) => [type, (payload as { text?: string }).text])).toEqual([
    ["conversation_started", undefined],
    ["conversation_message", "first"],
    ["conversation_started", undefined],
    ["conversation_message", "late"],
  ]);

  const reloaded = setup({}, records);
  await reloaded.session.restore();
  expect(reloaded.state().messages).toEqual([]);
});

test("restore brings back the last conversation and its session; older records without an id read as before", async () => {
  const t = setup();
  const first = t.send("hello");
  await t.settle();
  t.calls[0]?.resolve({ reply: "hi", sessionId: "s9" });
  await first;
  const legacy = t.records.map((record) =>
    record.type === "conversation_message"
      ? { ...record, payload: { ...(record.payload as object), conversationId: undefined } }
      : record,
  );

  for (const records of [t.records, legacy]) {
    const reloaded = setup({}, [...records]);
    await reloaded.session.restore();
    expect(reloaded.state()).toMatchObject({
      messages: [
        { role: "user", text: "hello" },
        { role: "assistant", text: "hi" },
      ],
      session: { provider: "claude", id: "s9" },
      marked: true,
    });
  }

  const otherPersona = setup({ persona: "ren" }, [...t.records]);
  await otherPersona.session.restore();
  expect(otherPersona.state().messages).toEqual([]);
});

test("after Stop the next send waits for the abandoned call, then resumes the session stored before", async () => {
  const t = setup();
  const first = t.send("one");
  await t.settle();
  t.calls[0]?.resolve({ reply: "r1", sessionId: "s1" });
  await first;

  void t.send("two");
  await t.settle();
  t.session.stop();
  expect(t.state().streaming).toBeNull();
  const third = t.send("three");
  await t.settle();
  expect(t.state().settling).toBe(true);
  expect(t.calls).toHaveLength(2);

  t.calls[1]?.resolve({ reply: "abandoned", sessionId: "s1" });
  await t.settle();
  await t.settle();
  expect(t.state().settling).toBe(false);
  expect(t.calls[2]).toMatchObject({ message: "three", sessionId: "s1" });
  t.calls[2]?.resolve({ reply: "r3", sessionId: "s1" });
  await third;
  expect(t.state().messages.map((message) => message.text)).toEqual(["one", "r1", "two", "three", "r3"]);
  expect(t.records.some((record) => (record.payload as { text?: string }).text === "abandoned")).toBe(true);
});

test.each([
  ["Claude cannot start: ChatGPT answers once, with no session", "claude 起動失敗", false, ["sonnet", "gpt:"], "ok"],
  ["a usage limit: no second try, the limit text", "codex:rate_limit: used up", false, ["sonnet"], "limit:sonnet"],
  ["picked by hand: no second try", "claude 起動失敗", true, ["sonnet"], failedReplyText],
])("%s", async (_, failure, aiExplicit, models, shown) => {
  const t = setup({ aiExplicit });
  const sent = t.send("q");
  await t.settle();
  t.calls[0]?.reject(new Error(failure));
  await t.settle();
  t.calls[1]?.resolve({ reply: "ok", sessionId: "g1" });
  await sent;
  expect(t.calls.map((call) => call.model)).toEqual(models);
  expect(t.state().messages.at(-1)?.text).toBe(shown);
  if (models.length === 2) {
    expect(t.calls[1]?.sessionId).toBeNull();
    expect(t.state()).toMatchObject({ fallbackTo: "chatgpt", session: { provider: "chatgpt", id: "g1" } });
  }
});

test("Claude known unusable: the turn goes to ChatGPT first and stays there while the session lasts", async () => {
  const t = setup({ readiness: { claude: false, chatgpt: true } });
  const sent = t.send("q");
  await t.settle();
  expect(t.calls[0]?.model).toBe("gpt:");
  t.calls[0]?.resolve({ reply: "a", sessionId: "g1" });
  await sent;
  expect(t.state().fallbackTo).toBe("chatgpt");
});
