// Where most usage signals come from: new events of the study record, the AI runner's call timings,
// the page's uncaught errors and the crash lines the native shell left behind. Every one goes through
// emitSignal, so consent and the outbox apply to them as to any other signal.
import type { EventRecord } from "@/record/eventRecord";
import { errorReason } from "./failureReason";
import { fingerprint, scrub } from "./scrub";
import { reportReasons, surfaces, type SignalName } from "./signals";
import { telemetryFolder } from "./telemetryClient";

export const crashPath = `${telemetryFolder}/crash.jsonl`;

export type Emit = (name: SignalName, props: Record<string, unknown>) => void;
export type Derived = [SignalName, Record<string, unknown>] | null;

const RECENT_MS = 600_000;
const WEEK_MS = 604_800_000;
const MAX_MS = 3_600_000;

function limit(value: unknown, lo = 0, hi = 100_000): number | null {
  return typeof value === "number" && Number.isFinite(value) ? Math.min(hi, Math.max(lo, value)) : null;
}

function whole(value: unknown, lo = 0, hi = 100_000): number | null {
  const held = limit(value, lo, hi);
  return held === null ? null : Math.round(held);
}

function cut(value: unknown, length: number): string | null {
  return typeof value === "string" && value !== "" ? value.slice(0, length) : null;
}

function feature(name: string, action: string, band: unknown = null, value: unknown = null): Derived {
  return ["feature_used", { feature: name, action, band: whole(band, 0, 9), value: limit(value) }];
}

function record(value: unknown): Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
}

function partAccuracy(value: unknown): Record<string, number> {
  const shares: Record<string, number> = {};
  for (const [key, share] of Object.entries(record(value))) {
    const held = limit(share, 0, 1);
    if (/^[1-7]$/.test(key) && held !== null) shares[key] = held;
  }
  return shares;
}

function weeksUntil(ts: string, deadline: unknown): number | null {
  if (typeof deadline !== "string" || !/^\d{4}-\d{2}-\d{2}/.test(deadline)) return null;
  const span = Date.parse(`${deadline.slice(0, 10)}T00:00:00Z`) - Date.parse(ts);
  return Number.isFinite(span) ? Math.max(0, Math.round(span / WEEK_MS)) : null;
}

function problemReport(payload: Record<string, unknown>): Derived {
  const questionId = cut(payload.questionId, 64);
  const part = whole(payload.part, 1, 7);
  const surface = payload.surface;
  if (questionId === null || part === null || !surfaces.includes(surface as never)) return null;
  const reason = reportReasons.includes(payload.reason as never) ? payload.reason : "other";
  const note = typeof payload.note === "string" && payload.note.trim() !== "" ? scrub(payload.note, 300) : null;
  return ["question_reported", { questionId, surface, part, reason, note }];
}

/** The signal an event of the study record stands for, or null. */
export function signalFromEvent(event: EventRecord): Derived {
  const payload = record(event.payload);
  const band = payload.band;
  const chatFeature = payload.scenarioId === "teacher-chat" ? "teacher-chat" : "conversation";
  switch (`${event.context}/${event.type}`) {
    case "diagnostic/diagnostic_result_recorded": {
      const bands = record(payload.band);
      return [
        "diagnostic_completed",
        {
          answered: whole(payload.answeredCount) ?? 0,
          correct: whole(payload.correctCount) ?? 0,
          bandLow: whole(bands.low) ?? 0,
          bandHigh: whole(bands.high) ?? 0,
          bandMid: whole(bands.mid) ?? 0,
          partAccuracy: partAccuracy(payload.partAccuracy),
        },
      ];
    }
    case "report/exam_result_reported":
      return [
        "exam_result_reported",
        {
          taken: payload.taken === true,
          kind: payload.kind === "mock" ? "mock" : "official",
          score: whole(payload.score, 0, 990),
        },
      ];
    case "telemetry/question_problem_reported":
      return problemReport(payload);
    case "study/study_test_graded":
      return typeof payload.testId === "string" && payload.testId.startsWith("daily-")
        ? [
            "daily_completed",
            { answered: whole(payload.questionCount) ?? 0, correct: whole(payload.correctCount) ?? 0 },
          ]
        : feature("drill", "complete", null, payload.questionCount);
    case "account/account_signed_in":
      return ["account_signin", { ok: true, reason: null }];
    case "persona/persona_selected": {
      const persona = cut(payload.personaId, 40);
      return persona === null
        ? null
        : ["persona_selected", { persona, previous: cut(payload.previousId, 40) ?? "none" }];
    }
    case "goal/goal_set": {
      const targetScore = whole(payload.targetScore, 0, 990);
      return targetScore === null ? null : ["goal_set", { targetScore, weeks: weeksUntil(event.ts, payload.deadline) }];
    }
    case "shadowing/shadowing_session_started":
      return feature("shadowing", "start", band);
    case "shadowing/shadowing_stage_completed":
      return feature("shadowing", "step", band);
    case "shadowing/shadowing_passage_completed":
      return feature("shadowing", "complete", band);
    case "speaking/speaking_drill_started":
      return feature("speaking", "start", band, payload.itemCount);
    case "speaking/speaking_drill_completed":
      return feature("speaking", "complete", band, payload.got);
    case "conversation/conversation_started":
      return chatFeature === "teacher-chat" ? feature(chatFeature, "start") : feature(chatFeature, "start", band);
    case "conversation/conversation_message":
      return payload.role === "user" ? feature(chatFeature, "step") : null;
    case "report/debrief_message_recorded":
      return payload.role === "user" ? feature("debrief", "step") : null;
    case "goal/goal_advice_requested":
      return feature("goal", "step");
    case "curriculum/curriculum_generated":
      return feature("curriculum", "complete", null, payload.sprintCount);
    case "sprint/sprint_planned":
      return feature("sprint", "start", null, payload.lengthWeeks);
    case "sprint/sprint_task_completed":
      return feature("sprint", "step", null, payload.points);
    case "sprint/sprint_retrospective_recorded":
      return feature("retro", "complete");
    case "review/review_item_graded":
      return feature("review", "step");
    case "backup/backup_exported":
      return feature("backup", "complete");
    case "backup/backup_restored":
      return feature("restore", "complete");
    default:
      return null;
  }
}

/** The signal of an event appended just now; events with older or unreadable times (restored ones) give none. */
export function signalFromAppend(event: EventRecord, now: number): Derived {
  const at = Date.parse(event.ts);
  if (!Number.isFinite(at) || Math.abs(now - at) > RECENT_MS) return null;
  return signalFromEvent(event);
}

function heldMs(ms: number): number {
  return Number.isFinite(ms) ? Math.min(MAX_MS, Math.max(0, Math.round(ms))) : 0;
}

export function aiCallSignal(timing: { model: string; purpose: string; ms: number; error: string | null }): Derived {
  return [
    "ai_call",
    {
      kind: timing.purpose,
      ok: timing.error === null,
      ms: heldMs(timing.ms),
      error: timing.error === null ? null : errorReason(timing.error),
      model: timing.model.slice(0, 60),
    },
  ];
}

const imageFailures = new Set(["rate_limit", "credits", "auth", "safety", "setup", "timeout", "cancelled"]);

export function imageCallSignal(timing: { ms: number; failure: string | null }): Derived {
  const { failure } = timing;
  const error =
    failure === null ? null : imageFailures.has(failure) ? failure : failure === "no_image" ? "setup" : "other";
  return ["ai_call", { kind: "image", ok: failure === null, ms: heldMs(timing.ms), error, model: "codex" }];
}

export type ErrorKind = "js" | "promise" | "panic";

function errorProps(kind: ErrorKind, text: string, stack: string | null) {
  const message = scrub(text === "" ? "(no message)" : text, 300);
  return {
    kind,
    message,
    stack: stack === null ? null : scrub(stack, 2000),
    fingerprint: fingerprint(kind, message, stack),
  };
}

const ignoredErrors = [/ResizeObserver loop/i, /Script error\.?$/i, /^cancelled$/i];

/** The props of an `error` signal for a caught value, or null when the report is noise. */
export function errorReport(kind: "js" | "promise", value: unknown, fallback: string) {
  const isError = value instanceof Error;
  const message = isError ? value.message : typeof value === "string" ? value : fallback;
  if (ignoredErrors.some((pattern) => pattern.test(message.trim()))) return null;
  const text = isError && value.name ? `${value.name}: ${message}` : message;
  return errorProps(kind, text, isError && typeof value.stack === "string" ? value.stack : null);
}

/**
 * Turns the native crash lines into `error` signals. The lines leave the file only once the outbox
 * holding their signals is saved, so a crash that repeats at every start still gets reported.
 */
export async function ingestCrashes(
  files: { readText(path: string): Promise<string>; writeText(path: string, content: string): Promise<void> },
  emit: Emit,
  saveOutbox: () => Promise<boolean>,
): Promise<void> {
  let text: string;
  try {
    text = await files.readText(crashPath);
  } catch {
    return;
  }
  if (text.trim() === "") return;
  for (const line of text.split("\n")) {
    if (line.trim() === "") continue;
    try {
      const crash = record(JSON.parse(line));
      if (typeof crash.message !== "string") continue;
      const location = typeof crash.location === "string" ? crash.location : null;
      emit("error", errorProps("panic", crash.message, location));
    } catch {
      // A broken line is skipped.
    }
  }
  if (!(await saveOutbox())) return;
  try {
    await files.writeText(crashPath, "");
  } catch {
    // Read again at the next start.
  }
}
