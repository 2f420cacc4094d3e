// The telemetry client of one page: usage signals gather in an outbox that survives restarts and
// leave in batches for the web service while the learner allows it. Nothing here throws into a screen.
import { z } from "zod";
import type { DataFiles } from "@/shell/files/dataFiles";
import type { Clock } from "@/shell/clock/clock";
import type { TelemetryStart } from "@/shell/startup/startupServices";
import type { AnswerTimingSink } from "@/studyCore/answer/answerTiming";
import { checkSignal, type SignalName, type TelemetrySignal } from "./signals";

export const telemetryFolder = ".quill/telemetry";
export const outboxPath = `${telemetryFolder}/outbox.json`;
export const installPath = `${telemetryFolder}/install.json`;

const OUTBOX_LIMIT = 1000;
const BATCH_SIGNALS = 100;
const BATCH_BYTES = 130_048;
const FLUSH_PASSES = 10;
const SAVE_DELAY_MS = 2000;
const REPORT_FLUSH_MS = 1000;
const FIRST_FLUSH_MS = 10_000;
const FLUSH_PERIOD_MS = 60_000;
const TIMING_FRESH_MS = 3_600_000;
const DAY_MS = 86_400_000;

export type SendResult = "ok" | "drop" | "retry";

export interface TelemetryEnvelope {
  v: 1;
  installId: string;
  app: { version: string; os: string; locale: string };
  signals: TelemetrySignal[];
}

export type Sender = (envelope: TelemetryEnvelope) => Promise<SendResult>;

const InstallRecord = z.object({
  installId: z.string().regex(/^[a-z0-9]{16,40}$/),
  firstSeenAt: z.iso.datetime({ offset: true }),
  lastOpenedDay: z
    .string()
    .regex(/^\d{4}-\d{2}-\d{2}$/)
    .nullable(),
});
type InstallRecord = z.infer<typeof InstallRecord>;

export interface TelemetryDeps {
  files: Pick<DataFiles, "readText" | "writeText">;
  clock: Clock;
  newId: () => string;
  /** The HTTP sender, used inside the desktop shell when no test hook replaces it. */
  httpSender: Sender;
  /** The window test hook, read at start. */
  mockSender?: () => Sender | undefined;
  /** The current study streak in days. */
  readStreak: () => Promise<number>;
  /** Calls back whenever the page becomes hidden. */
  onPageHidden: (run: () => void) => void;
  /** The automatic signal sources, started after the outbox is loaded. */
  startSources?: () => Promise<void>;
  warn?: (message: string) => void;
}

/** The local calendar date of a moment, year-month-day. */
function localDay(ms: number): string {
  const date = new Date(ms);
  const pad = (value: number) => String(value).padStart(2, "0");
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

function daysBetween(fromDay: string, toDay: string): number {
  const days = Math.round((Date.parse(`${toDay}T00:00:00Z`) - Date.parse(`${fromDay}T00:00:00Z`)) / DAY_MS);
  return Number.isFinite(days) ? Math.max(0, days) : 0;
}

function byteSize(signal: TelemetrySignal): number {
  return new TextEncoder().encode(JSON.stringify(signal)).length;
}

/** The batch at the front of the outbox: at most 100 signals and about 128 KiB, never empty while signals wait. */
export function takeBatch(signals: readonly TelemetrySignal[]): TelemetrySignal[] {
  const batch: TelemetrySignal[] = [];
  let bytes = 0;
  for (const signal of signals.slice(0, BATCH_SIGNALS)) {
    const size = byteSize(signal);
    if (batch.length > 0 && bytes + size > BATCH_BYTES) break;
    batch.push(signal);
    bytes += size;
  }
  return batch;
}

export function createTelemetryClient(deps: TelemetryDeps) {
  const warn = deps.warn ?? ((message: string) => console.warn(message));
  let consent = true;
  let started = false;
  let starting = false;
  let sender: Sender | undefined;
  let meta: TelemetryStart["meta"] | undefined;
  let install: InstallRecord | null = null;
  let outbox: TelemetrySignal[] = [];
  let saveTimer: (() => void) | null = null;
  let flushing = false;
  const onceKeys = new Set<string>();
  const timings = new Map<string, { shownAt: number; chosenAt: number | null; plays: number }>();

  const keepReports = (signals: TelemetrySignal[]) => signals.filter((signal) => signal.name === "question_reported");
  const keepLast = (signals: TelemetrySignal[]) => signals.slice(-OUTBOX_LIMIT);

  async function saveNow(): Promise<boolean> {
    try {
      await deps.files.writeText(outboxPath, JSON.stringify({ signals: outbox }));
      return true;
    } catch {
      return false;
    }
  }

  function scheduleSave(): void {
    if (!started || saveTimer) return;
    saveTimer = deps.clock.after(SAVE_DELAY_MS, () => {
      saveTimer = null;
      void saveNow();
    });
  }

  function emitSignal(name: SignalName, props: Record<string, unknown>): void {
    if (!consent && name !== "question_reported") return;
    const signal = checkSignal({ id: deps.newId(), ts: new Date(deps.clock.now()).toISOString(), name, props });
    if (!signal) {
      warn(`telemetry: ${name} dropped, its props break the signal's rules`);
      return;
    }
    outbox = keepLast([...outbox, signal]);
    scheduleSave();
    if (name === "question_reported" && started) deps.clock.after(REPORT_FLUSH_MS, () => void flush());
  }

  function emitSignalOnce(key: string, name: SignalName, props: Record<string, unknown>): void {
    if (onceKeys.has(key)) return;
    onceKeys.add(key);
    emitSignal(name, props);
  }

  function setConsent(enabled: boolean): void {
    consent = enabled;
    if (!enabled) {
      outbox = keepReports(outbox);
      scheduleSave();
    }
  }

  async function flush(): Promise<void> {
    if (!started || !sender || !install || !meta || flushing) return;
    flushing = true;
    try {
      for (let pass = 0; pass < FLUSH_PASSES; pass += 1) {
        const batch = takeBatch(outbox);
        if (batch.length === 0) break;
        let result: SendResult;
        try {
          result = await sender({ v: 1, installId: install.installId, app: meta(), signals: batch });
        } catch {
          result = "retry";
        }
        if (result === "retry") break;
        const sent = new Set(batch.map((signal) => signal.id));
        outbox = outbox.filter((signal) => !sent.has(signal.id));
      }
      await saveNow();
    } finally {
      flushing = false;
    }
  }

  async function loadInstall(now: number): Promise<InstallRecord> {
    try {
      const parsed = InstallRecord.safeParse(JSON.parse(await deps.files.readText(installPath)));
      if (parsed.success) return parsed.data;
    } catch {
      // Missing or unreadable: a new record below.
    }
    return { installId: deps.newId() + deps.newId(), firstSeenAt: new Date(now).toISOString(), lastOpenedDay: null };
  }

  async function loadOutbox(): Promise<TelemetrySignal[]> {
    try {
      const file: unknown = JSON.parse(await deps.files.readText(outboxPath));
      const entries = (file as { signals?: unknown })?.signals;
      if (!Array.isArray(entries)) return [];
      return entries.map(checkSignal).filter((signal): signal is TelemetrySignal => signal !== null);
    } catch {
      return [];
    }
  }

  async function openedToday(options: TelemetryStart, record: InstallRecord): Promise<InstallRecord> {
    const today = localDay(deps.clock.now());
    if (record.lastOpenedDay === today) return record;
    let days = 0;
    try {
      days = Math.floor(await deps.readStreak());
    } catch {
      // Unreadable study record: no streak.
    }
    const streak = Number.isFinite(days) ? Math.min(100_000, Math.max(0, days)) : 0;
    const persona = options.persona().slice(0, 40);
    emitSignal("app_opened", {
      firstLaunch: record.lastOpenedDay === null,
      daysSinceInstall: daysBetween(localDay(Date.parse(record.firstSeenAt)), today),
      streak,
      persona: persona === "" ? "none" : persona,
    });
    return { ...record, lastOpenedDay: today };
  }

  async function start(options: TelemetryStart): Promise<void> {
    if (started || starting) return;
    starting = true;
    consent = options.enabled;
    meta = options.meta;
    sender = deps.mockSender?.() ?? (options.canSend ? deps.httpSender : undefined);
    const record = await loadInstall(deps.clock.now());
    const early = outbox;
    const loaded = await loadOutbox();
    // Signals emitted while the files were read stay in order after the early ones.
    const during = outbox.slice(early.length);
    outbox = keepLast([...loaded, ...early, ...during]);
    if (!consent) outbox = keepReports(outbox);
    started = true;
    install = await openedToday(options, record);
    try {
      await deps.files.writeText(installPath, JSON.stringify(install));
    } catch {
      // Written again at the next start.
    }
    try {
      await deps.startSources?.();
    } catch {
      // A source that fails to start leaves the others and the outbox working.
    }
    scheduleSave();
    deps.clock.after(FIRST_FLUSH_MS, () => void flush());
    deps.clock.every(FLUSH_PERIOD_MS, () => void flush());
    deps.onPageHidden(() => void flush());
  }

  const answerTiming: AnswerTimingSink = {
    markShown(questionId) {
      const now = deps.clock.now();
      const timing = timings.get(questionId);
      if (timing && now - timing.shownAt < TIMING_FRESH_MS) return;
      timings.set(questionId, { shownAt: now, chosenAt: null, plays: 0 });
    },
    markChosen(questionId) {
      const timing = timings.get(questionId);
      if (timing) timing.chosenAt = deps.clock.now();
    },
    markPlayed(questionId) {
      answerTiming.markShown(questionId);
      const timing = timings.get(questionId);
      if (timing) timing.plays += 1;
    },
    reportGraded(surface, questions, answers) {
      for (const question of questions) {
        const choice = answers[question.id];
        const part = question.part;
        if (choice === undefined || typeof part !== "number" || !Number.isInteger(part) || part < 1 || part > 7)
          continue;
        const timing = timings.get(question.id);
        const ms = timing?.chosenAt != null ? Math.round(timing.chosenAt - timing.shownAt) : null;
        emitSignal("question_answered", {
          questionId: question.id.slice(0, 64),
          surface,
          part,
          choice: choice.slice(0, 2),
          correct: choice === question.answer,
          ms: ms !== null && ms >= 0 && ms <= 3_600_000 ? ms : null,
          plays: Math.min(99, Math.max(0, timing?.plays ?? 0)),
          explanation: typeof question.explanation === "string" && question.explanation.trim() !== "",
        });
      }
      for (const question of questions) timings.delete(question.id);
    },
  };

  return {
    emitSignal,
    emitSignalOnce,
    setConsent,
    start,
    flush,
    /** Writes the outbox at once; true when the file was written. */
    saveNow,
    answerTiming,
    installId: (): string | null => install?.installId ?? null,
    consent: (): boolean => consent,
    /** The signals not yet delivered, oldest first. */
    pending: (): readonly TelemetrySignal[] => outbox,
  };
}

export type TelemetryClient = ReturnType<typeof createTelemetryClient>;
