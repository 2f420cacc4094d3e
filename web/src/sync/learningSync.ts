// Two-way, additive sync of the study record with the learner's account: pull the account's events
// this computer lacks and append them, then push the local events the backend has not seen. Consent
// is itself kept in the record, per user, and never leaves this computer.
import { createEventRecord, EventRecord } from "@/record/eventRecord";
import { isTimeText, toIsoMillis } from "@/shell/clock/timeText";
import type { DataFiles } from "@/shell/files/dataFiles";
import { normalisePersonaId, type PersonaId } from "@/shell/preferences/personaIds";
import type { RemoteRecord } from "@/shell/services/cloudBackend";
import type { AccountUser, AppState, SetAsideEvent } from "@/shell/store/appState";
import { SyncRefusal, type SyncRemote } from "./syncRemote";
import { loadSyncState, otherSyncedUsers, saveSyncState } from "./syncState";

export type SyncDecision = "granted" | "revoked" | "undecided";

const localContexts = new Set(["account", "claude-session", "codex-session", "telemetry"]);
const localTypes = new Set([
  "study_orb_content_synced",
  "study_orb_content_pruned",
  "backup_exported",
  "backup_restored",
  "ai_main_selected",
]);

/** Events that stay on this computer: never pushed and never counted as synced. */
export function staysLocal(event: EventRecord): boolean {
  return localContexts.has(event.context) || localTypes.has(event.type);
}

/** The newest consent event of the user decides; none means undecided. */
export function consentOf(events: EventRecord[], userId: string): SyncDecision {
  for (let index = events.length - 1; index >= 0; index -= 1) {
    const event = events[index];
    if (event.context !== "account" || event.payload?.userId !== userId) continue;
    if (event.type === "sync_consent_granted") return "granted";
    if (event.type === "sync_consent_revoked") return "revoked";
  }
  return "undecided";
}

/** The event as pushed; a review of a bank question carries only a reference to the question. */
export function remoteRecordOf(event: EventRecord, bankIds: Set<string>): RemoteRecord {
  let payload: Record<string, unknown> = event.payload ?? {};
  const question = payload.question as { id?: unknown; part?: unknown } | undefined;
  if (
    event.context === "review" &&
    event.type === "review_item_recorded" &&
    typeof question?.id === "string" &&
    bankIds.has(question.id)
  ) {
    payload = { ...payload, question: { id: question.id, part: question.part, ref: "bank" } };
  }
  return {
    id: event.id,
    ts: event.ts,
    context: event.context,
    type: event.type,
    taskId: event.taskId ?? null,
    sessionId: event.sessionId ?? null,
    payload,
  };
}

/**
 * A pulled event is outside input: it is appended only with a non-empty id, a ts in the record's
 * time form (which names its day file), text context and type and an object payload.
 */
export function checkPulled(value: unknown): EventRecord | null {
  const parsed = EventRecord.safeParse(value);
  if (!parsed.success) return null;
  const event = parsed.data;
  if (event.id === "" || !isTimeText(event.ts) || Array.isArray(event.payload)) return null;
  return event;
}

export interface LearningSyncDeps {
  files: Pick<DataFiles, "readText" | "writeText" | "list">;
  getState: () => AppState;
  patchState: (patch: Partial<AppState>) => void;
  /** Takes on the persona another computer chose, through the tutor's own event. */
  adoptPersona: (persona: PersonaId) => void;
  readEvents: () => Promise<EventRecord[]>;
  /** Appends through the record's listeners (consent). */
  append: (record: EventRecord) => Promise<void>;
  /** Appends without the listeners, so pulled events make no usage signal. */
  appendPulled: (record: EventRecord) => Promise<void>;
  /** The backend for the user, or null where there is none (outside the desktop shell). */
  remoteFor: (user: AccountUser) => SyncRemote | null;
  bankQuestionIds: () => Promise<Set<string>>;
  savePreferences: () => Promise<void>;
  now: () => number;
  log: (message: string, failure?: unknown) => void;
}

export interface LearningSync {
  decideConsent(): Promise<void>;
  recordConsent(granted: boolean): Promise<void>;
  /** Never rejects; a call while a sync runs joins it. */
  sync(): Promise<void>;
  lastSyncStartedAt(): number | null;
}

export function createLearningSync(deps: LearningSyncDeps): LearningSync {
  let running: Promise<void> | null = null;
  let startedAt: number | null = null;

  const consentEvent = (userId: string, granted: boolean) =>
    createEventRecord({
      context: "account",
      type: granted ? "sync_consent_granted" : "sync_consent_revoked",
      taskId: null,
      sessionId: null,
      payload: { userId },
    });

  async function decideConsent(): Promise<void> {
    const user = deps.getState().account;
    if (!user) {
      deps.patchState({ syncDecision: null });
      return;
    }
    try {
      let decision = consentOf(await deps.readEvents(), user.id);
      if (decision === "undecided" && (await otherSyncedUsers(deps.files, user.id)).length === 0) {
        await deps.append(consentEvent(user.id, true));
        decision = "granted";
      }
      const { lastSyncedAt } = await loadSyncState(deps.files, user.id);
      if (deps.getState().account?.id !== user.id) return;
      deps.patchState({ syncDecision: decision, learningSync: { ...deps.getState().learningSync, lastSyncedAt } });
    } catch (failure) {
      deps.log("sync consent could not be decided", failure);
    }
  }

  async function reapplyPersona(events: EventRecord[]): Promise<void> {
    const picked = events.findLast((event) => event.context === "persona" && event.type === "persona_selected");
    const id = picked?.payload?.personaId;
    if (typeof id !== "string") return;
    const persona = normalisePersonaId(id);
    if (persona === deps.getState().persona) return;
    deps.adoptPersona(persona);
    await deps.savePreferences();
  }

  async function runSync(user: AccountUser, remote: SyncRemote): Promise<void> {
    startedAt = deps.now();
    deps.patchState({ learningSync: { ...deps.getState().learningSync, busy: true } });
    try {
      const bankIds = await deps.bankQuestionIds();
      const state = await loadSyncState(deps.files, user.id);
      const synced = new Set(state.syncedIds);

      const pulled = await remote.pullSince(state.cursor);
      for (const row of pulled.skipped) deps.log("skipped a pulled row whose sequence number cannot follow", row);
      const local = new Set((await deps.readEvents()).map((event) => event.id));
      let appended = 0;
      for (const value of pulled.events) {
        const event = checkPulled(value);
        if (!event) {
          deps.log("skipped a pulled event that is not a valid record", value);
          continue;
        }
        synced.add(event.id);
        if (local.has(event.id)) continue;
        await deps.appendPulled(event);
        local.add(event.id);
        appended += 1;
      }

      const events = await deps.readEvents();
      const unsynced = events.filter((event) => !synced.has(event.id) && !staysLocal(event));
      let setAside: SetAsideEvent[] = [];
      if (unsynced.length > 0) {
        const { refused } = await remote.push(unsynced.map((event) => remoteRecordOf(event, bankIds)));
        // Refused events stay unsynced, so each later sync offers them again.
        const refusedIds = new Set(refused.map((record) => record.id));
        setAside = unsynced.filter((event) => refusedIds.has(event.id)).map(({ id, type, ts }) => ({ id, type, ts }));
        for (const event of unsynced) if (!refusedIds.has(event.id)) synced.add(event.id);
        for (const event of setAside) deps.log("set aside an event the backend refuses", event);
      }

      const lastSyncedAt = toIsoMillis(new Date(deps.now()));
      await saveSyncState(deps.files, user.id, {
        version: 1,
        cursor: pulled.cursor,
        syncedIds: [...synced],
        lastSyncedAt,
      });
      deps.patchState({ learningSync: { busy: false, lastSyncedAt, error: false, refused: false, setAside } });
      if (appended > 0) await reapplyPersona(events);
    } catch (failure) {
      deps.log("learning sync failed", failure);
      deps.patchState({
        learningSync: {
          ...deps.getState().learningSync,
          busy: false,
          error: true,
          refused: failure instanceof SyncRefusal,
        },
      });
    }
  }

  function sync(): Promise<void> {
    if (running) return running;
    const { account, syncDecision } = deps.getState();
    if (!account || syncDecision !== "granted") return Promise.resolve();
    const remote = deps.remoteFor(account);
    if (!remote) return Promise.resolve();
    running = runSync(account, remote).finally(() => {
      running = null;
    });
    return running;
  }

  return {
    decideConsent,
    async recordConsent(granted) {
      const user = deps.getState().account;
      if (!user) return;
      await deps.append(consentEvent(user.id, granted));
      await decideConsent();
      if (granted) void sync();
    },
    sync,
    lastSyncStartedAt: () => startedAt,
  };
}
