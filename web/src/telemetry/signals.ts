// The usage signals the page sends, each name with the exact props it carries. A signal is checked
// against these rules when it is emitted and again when the outbox is read back, so one malformed
// signal can never make the service refuse the whole batch it travels in.
import { z } from "zod";

const shortText = z.string().min(1).max(40);
const questionId = z.string().min(1).max(64);
const count = z.number().int().min(0).max(100_000);
const share = z.number().min(0).max(1);
const millis = z.number().int().min(0).max(3_600_000);
const part = z.number().int().min(1).max(7);
const reasonText = shortText.nullable();

export const surfaces = ["diagnostic", "study", "daily", "quick", "adaptive", "review", "listening"] as const;
export const reportReasons = ["wrong_answer", "ambiguous", "explanation", "audio_image", "typo", "other"] as const;
export type Surface = (typeof surfaces)[number];

const surface = z.enum(surfaces);

export const signalProps = {
  question_answered: z.strictObject({
    questionId,
    surface,
    part,
    choice: z.string().max(2).nullable(),
    correct: z.boolean(),
    ms: millis.nullable(),
    plays: z.number().int().min(0).max(99),
    explanation: z.boolean(),
  }),
  question_reported: z.strictObject({
    questionId,
    surface,
    part,
    reason: z.enum(reportReasons),
    note: z.string().max(300).nullable(),
  }),
  diagnostic_completed: z.strictObject({
    answered: count,
    correct: count,
    bandLow: count,
    bandHigh: count,
    bandMid: count,
    partAccuracy: z.partialRecord(z.enum(["1", "2", "3", "4", "5", "6", "7"]), share),
  }),
  exam_result_reported: z.strictObject({
    taken: z.boolean(),
    kind: z.enum(["official", "mock"]),
    score: z.number().int().min(0).max(990).nullable(),
  }),
  app_opened: z.strictObject({ firstLaunch: z.boolean(), daysSinceInstall: count, streak: count, persona: shortText }),
  claude_setup: z.strictObject({ step: z.enum(["install", "signin"]), ok: z.boolean(), reason: reasonText }),
  codex_setup: z.strictObject({ step: z.enum(["install", "signin", "check"]), ok: z.boolean(), reason: reasonText }),
  claude_ready: z.strictObject({ signedIn: z.boolean() }),
  account_signin: z.strictObject({ ok: z.boolean(), reason: reasonText }),
  daily_opened: z.strictObject({}),
  daily_completed: z.strictObject({ answered: count, correct: count }),
  screen_viewed: z.strictObject({ screen: shortText }),
  feature_used: z.strictObject({
    feature: shortText,
    action: z.enum(["start", "step", "complete"]),
    band: z.number().int().min(0).max(9).nullable(),
    value: z.number().min(0).max(100_000).nullable(),
  }),
  ai_call: z.strictObject({
    kind: z.enum(["generate", "coach", "image"]),
    ok: z.boolean(),
    ms: millis,
    error: z
      .enum(["rate_limit", "auth", "network", "timeout", "other", "safety", "setup", "credits", "cancelled"])
      .nullable(),
    model: z.string().max(60),
  }),
  ai_feedback: z.strictObject({ feature: shortText, rating: z.enum(["up", "down"]) }),
  persona_selected: z.strictObject({ persona: shortText, previous: shortText }),
  goal_set: z.strictObject({ targetScore: z.number().int().min(0).max(990), weeks: count.nullable() }),
  error: z.strictObject({
    kind: z.enum(["js", "promise", "panic"]),
    message: z.string().max(300),
    stack: z.string().max(2000).nullable(),
    fingerprint: z.string().max(16),
  }),
} as const;

export type SignalName = keyof typeof signalProps;
export type SignalProps<N extends SignalName> = z.infer<(typeof signalProps)[N]>;

const signalNames = Object.keys(signalProps) as [SignalName, ...SignalName[]];

// Any ISO date-time with an offset is accepted when read back; emission writes milliseconds and Z.
const isoTime = z.iso.datetime({ offset: true });

const SignalFrame = z.object({
  id: z.string().min(1).max(40),
  ts: isoTime,
  name: z.enum(signalNames),
  props: z.unknown(),
});

export interface TelemetrySignal {
  id: string;
  ts: string;
  name: SignalName;
  props: Record<string, unknown>;
}

/** The signal when it keeps every rule of its name, else null. */
export function checkSignal(value: unknown): TelemetrySignal | null {
  const frame = SignalFrame.safeParse(value);
  if (!frame.success) return null;
  const props = signalProps[frame.data.name].safeParse(frame.data.props);
  if (!props.success) return null;
  return { id: frame.data.id, ts: frame.data.ts, name: frame.data.name, props: props.data as Record<string, unknown> };
}

export function isSignalName(name: string): name is SignalName {
  return Object.hasOwn(signalProps, name);
}
