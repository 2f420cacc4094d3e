// The tutor chat's conversation: one turn at a time through the AI runner, streamed into the state,
// recorded in the study record and restored from it after a reload. A turn belongs to the conversation
// it started in; a reset, a persona change or a stop ends what the panel shows of it.
import { markText } from "@/i18n/translate";
import {
  profileModel,
  providerOf,
  switchBeforeSending,
  type AiReadiness,
  type ListedModel,
  type Provider,
} from "@/ai/models";
import type { AiCallOptions, AiSessionRef } from "@/ai/readiness";
import type { ProgressCallback } from "@/ai/progress";
import type { EventRecord } from "@/record/eventRecord";
import { ConversationMessage, ConversationStarted } from "@/record/catalogue/conversation";
import { createObservableStore, type ObservableStore } from "@/shell/store/observableStore";
import type { ModelProfiles } from "@/shell/preferences/modelRules";
import type { TurnReply } from "@/tutor/prompts/turns";
import type { TutorContext } from "@/tutor/prompts/tutorPrompt";

export const scenarioId = "teacher-chat";
export const failedReplyText = markText("（返答に失敗しました。もう一度試してください）");

export interface ChatMessage {
  role: "user" | "assistant";
  text: string;
}

export interface ChatState {
  messages: ChatMessage[];
  session: AiSessionRef | null;
  fallbackTo: Provider | null;
  streaming: string | null;
  stage: string;
  sentQuestions?: string | null;
  sentWeakness?: string;
  marked: boolean;
  epoch: number;
  /** A stopped turn is still running; the next send waits for it, so two calls never write one AI session. */
  settling: boolean;
}

export const initialChatState = (): ChatState => ({
  messages: [],
  session: null,
  fallbackTo: null,
  streaming: null,
  stage: "",
  marked: false,
  epoch: 0,
  settling: false,
});

export interface ChatAi {
  model: string;
  modelProfiles: ModelProfiles;
  gptModels: readonly ListedModel[];
  aiExplicit: boolean;
  readiness: AiReadiness;
  options: AiCallOptions;
  persona: string;
}

export interface ChatDeps {
  ai(): ChatAi;
  runTurn(
    message: string,
    context: TutorContext,
    sessionId: string | null,
    onProgress: ProgressCallback,
    options: AiCallOptions,
  ): Promise<TurnReply>;
  append(record: EventRecord): Promise<void>;
  readAll(): Promise<readonly EventRecord[]>;
  questionBlock(): string | null;
  weaknessBlock(records: readonly EventRecord[]): string | null;
  /** Whether a failure shows the provider cannot answer at all, so the other AI may take over. */
  providerUnusable(provider: Provider, failure: unknown): boolean;
  /** The learner's text for a failed call, or null for a failure that has none. */
  failureText(failure: unknown, model: string): string | null;
  translateStage(label: string): string;
}

export interface ChatSession {
  store: ObservableStore<ChatState>;
  send(message: string, where: { screen: string; screens: TutorContext["screens"] }): Promise<void>;
  stop(): void;
  reset(): void;
  restore(): Promise<void>;
}

const other = (provider: Provider): Provider => (provider === "claude" ? "chatgpt" : "claude");

export function createChatSession(deps: ChatDeps): ChatSession {
  const store = createObservableStore<ChatState>(initialChatState());
  const patch = (changes: Partial<ChatState>) => store.set({ ...store.get(), ...changes });
  const append = (record: EventRecord) => deps.append(record).catch(() => {});
  let conversationId: string | null = null;
  let running = false;
  let abandoned: Promise<unknown> | null = null;
  let restored = false;

  function startConversation(): void {
    const record = ConversationStarted.create({ scenarioId, band: 0, persona: deps.ai().persona });
    conversationId = record.id;
    void append(record);
  }

  function reset(): void {
    patch({ ...initialChatState(), epoch: store.get().epoch + 1, marked: true });
    running = false;
    // The new conversation starts a session of its own, so it need not wait for a call still running.
    abandoned = null;
    startConversation();
  }

  function stop(): void {
    if (store.get().streaming === null) return;
    patch({ streaming: null, stage: "", epoch: store.get().epoch + 1 });
    running = false;
  }

  function chooseModel(ai: ChatAi, state: ChatState): { model: string; fallbackTo: Provider | null } {
    if (state.fallbackTo && state.session && !ai.aiExplicit)
      return { model: profileModel(ai.modelProfiles, state.fallbackTo, ai.gptModels), fallbackTo: state.fallbackTo };
    const switched = switchBeforeSending(ai.model, ai.readiness, ai.aiExplicit);
    if (switched) return { model: profileModel(ai.modelProfiles, switched, ai.gptModels), fallbackTo: switched };
    return { model: ai.model, fallbackTo: null };
  }

  async function send(message: string, where: { screen: string; screens: TutorContext["screens"] }): Promise<void> {
    if (running || message.trim() === "") return;
    running = true;
    if (abandoned) {
      patch({ settling: true });
      await abandoned;
      patch({ settling: false });
    }
    const epoch = store.get().epoch;
    const current = () => store.get().epoch === epoch;
    const questions = deps.questionBlock();
    if (!store.get().marked) startConversation();
    const turnConversation = conversationId;
    patch({
      messages: [...store.get().messages, { role: "user", text: message }],
      streaming: "",
      stage: "",
      marked: true,
    });
    void append(
      ConversationMessage.create({ scenarioId, role: "user", text: message, conversationId: turnConversation }),
    );
    const weakness = await deps
      .readAll()
      .then((records) => deps.weaknessBlock(records))
      .catch(() => null);

    const ai = deps.ai();
    const onProgress: ProgressCallback = (progress) => {
      if (!current()) return;
      if (progress.kind === "stage") patch({ stage: deps.translateStage(progress.label) });
      else if (progress.kind === "delta") patch({ streaming: (store.get().streaming ?? "") + progress.text });
    };
    const attempt = (model: string, fallbackTo: Provider | null, withSession: boolean) => {
      const state = store.get();
      const session = withSession && state.session?.provider === providerOf(model) ? state.session.id : null;
      const first = session === null;
      const blocks: Pick<TutorContext, "questions" | "weakness"> = {};
      if (first ? questions !== null : questions !== state.sentQuestions) blocks.questions = questions;
      if (weakness !== null && (first || weakness !== state.sentWeakness)) blocks.weakness = weakness;
      if (current()) patch({ streaming: "", stage: "", fallbackTo });
      const call = deps.runTurn(message, { ...where, ...blocks }, session, onProgress, { ...ai.options, model });
      return { call, blocks, model };
    };

    let choice = chooseModel(ai, store.get());
    let turn = attempt(choice.model, choice.fallbackTo, true);
    const settled = (async () => {
      try {
        return { reply: await turn.call, turn };
      } catch (failure) {
        const provider = providerOf(turn.model);
        const retry =
          current() &&
          choice.fallbackTo === null &&
          !ai.aiExplicit &&
          deps.providerUnusable(provider, failure) &&
          ai.readiness[other(provider)] !== false;
        if (!retry) throw Object.assign(new Error("turn failed"), { failure, model: turn.model });
        choice = { model: profileModel(ai.modelProfiles, other(provider), ai.gptModels), fallbackTo: other(provider) };
        turn = attempt(choice.model, choice.fallbackTo, false);
        try {
          return { reply: await turn.call, turn };
        } catch (second) {
          throw Object.assign(new Error("turn failed"), { failure: second, model: turn.model });
        }
      }
    })();
    const whenSettled = settled.then(
      () => {},
      () => {},
    );
    abandoned = whenSettled;
    void whenSettled.then(() => {
      if (abandoned === whenSettled) abandoned = null;
    });

    try {
      const { reply, turn: done } = await settled;
      const provider = providerOf(done.model);
      void append(
        ConversationMessage.create(
          { scenarioId, role: "assistant", text: reply.reply, provider, conversationId: turnConversation },
          { sessionId: reply.sessionId },
        ),
      );
      if (!current()) return;
      const state = store.get();
      patch({
        session: reply.sessionId ? { provider, id: reply.sessionId } : null,
        streaming: null,
        stage: "",
        messages: [...state.messages, { role: "assistant", text: reply.reply }],
        ...("questions" in done.blocks ? { sentQuestions: done.blocks.questions } : {}),
        ...("weakness" in done.blocks ? { sentWeakness: done.blocks.weakness } : {}),
      });
    } catch (error) {
      if (!current()) return;
      const { failure, model } = error as { failure: unknown; model: string };
      patch({
        streaming: null,
        stage: "",
        messages: [
          ...store.get().messages,
          { role: "assistant", text: deps.failureText(failure, model) ?? failedReplyText },
        ],
      });
    } finally {
      if (current()) running = false;
    }
  }

  async function restore(): Promise<void> {
    if (restored) return;
    restored = true;
    const state = store.get();
    if (state.messages.length > 0 || state.streaming !== null) return;
    let records: readonly EventRecord[];
    try {
      records = await deps.readAll();
    } catch {
      return;
    }
    let start = -1;
    for (let index = records.length - 1; index >= 0; index--) {
      const record = records[index];
      if (record && ConversationStarted.parse(record)?.scenarioId === scenarioId) {
        start = index;
        break;
      }
    }
    const started = records[start];
    if (!started || ConversationStarted.parse(started)?.persona !== deps.ai().persona) return;
    const messages: ChatMessage[] = [];
    let session: AiSessionRef | null = null;
    for (const record of records.slice(start + 1)) {
      const payload = ConversationMessage.parse(record);
      if (!payload || payload.scenarioId !== scenarioId) continue;
      // A reply that landed after its conversation ended carries that conversation's id.
      const belongsTo = (payload as { conversationId?: unknown }).conversationId;
      if (typeof belongsTo === "string" && belongsTo !== started.id) continue;
      messages.push({ role: payload.role, text: payload.text });
      if (payload.role === "assistant" && record.sessionId)
        session = { provider: payload.provider === "chatgpt" ? "chatgpt" : "claude", id: record.sessionId };
    }
    if (messages.length === 0 || store.get().messages.length > 0 || store.get().streaming !== null) return;
    conversationId = started.id;
    patch({ messages, session, marked: true });
  }

  return { store, send, stop, reset, restore };
}
