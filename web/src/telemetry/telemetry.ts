// The page's one telemetry client over the data files, the web service and the AI runner, with the
// entries the start-up, the error boundary and the screens call.
import { getAiRunner } from "@/ai/runner";
import { TelemetryConsentChanged } from "@/record/catalogue";
import { createEventRecord, randomId } from "@/record/eventRecord";
import { onStudyRecordAppend, studyRecord } from "@/record/studyRecord";
import { clock } from "@/shell/clock/clock";
import { nowTimeText } from "@/shell/clock/timeText";
import { dataFiles } from "@/shell/files/files";
import { saveAppPreferences } from "@/shell/preferences/appPreferences";
import { webServiceBaseUrl } from "@/shell/startup/buildSettings";
import { appSlice } from "@/shell/store/appSlice";
import { appStore } from "@/shell/store/appStore";
import { reportAnswerTimingTo } from "@/studyCore/answer/answerTiming";
import { studyStreak } from "@/studyCore/statistics/streak";
import { createHttpSender } from "./httpSender";
import { isSignalName, type SignalName } from "./signals";
import { aiCallSignal, errorReport, imageCallSignal, ingestCrashes, signalFromAppend, type Derived } from "./sources";
import { createTelemetryClient, type SendResult, type TelemetryEnvelope } from "./telemetryClient";

declare global {
  interface Window {
    /** Window tests take the uploads here instead of the web service; nothing returned counts as delivered. */
    __quillTelemetryMock?: (envelope: TelemetryEnvelope) => SendResult | void | Promise<SendResult | void>;
  }
}

function emitDerived(derived: Derived): void {
  if (derived) telemetry.emitSignal(derived[0], derived[1]);
}

async function startSources(): Promise<void> {
  await ingestCrashes(
    dataFiles,
    (name, props) => telemetry.emitSignal(name, props),
    () => telemetry.saveNow(),
  );
  onStudyRecordAppend((event) => emitDerived(signalFromAppend(event, clock.now())));
  const runner = getAiRunner();
  runner.onCall((timing) => emitDerived(aiCallSignal(timing)));
  runner.onImage((timing) => emitDerived(imageCallSignal(timing)));
}

export const telemetry = createTelemetryClient({
  files: dataFiles,
  clock,
  newId: randomId,
  httpSender: createHttpSender(webServiceBaseUrl),
  mockSender: () => {
    const mock = typeof window === "undefined" ? undefined : window.__quillTelemetryMock;
    return mock ? async (envelope) => (await mock(envelope)) ?? "ok" : undefined;
  },
  readStreak: async () => studyStreak(await studyRecord().readAll(), nowTimeText()).current,
  onPageHidden: (run) =>
    document.addEventListener("visibilitychange", () => {
      if (document.visibilityState === "hidden") run();
    }),
  startSources,
});

reportAnswerTimingTo(telemetry.answerTiming);

export function emitSignal(name: SignalName, props: Record<string, unknown>): void {
  telemetry.emitSignal(name, props);
}

/** The entry for callers that name signals by text; an unknown name is dropped with a log line. */
export function recordSignal(name: string, props: Record<string, unknown>): void {
  if (isSignalName(name)) telemetry.emitSignal(name, props);
  else console.warn(`telemetry: unknown signal ${name} dropped`);
}

export function emitSignalOnce(key: string, name: SignalName, props: Record<string, unknown>): void {
  telemetry.emitSignalOnce(key, name, props);
}

// Each distinct uncaught error is reported once per page.
const seenFingerprints = new Set<string>();

export function reportError(kind: "js" | "promise", value: unknown, fallback: string): void {
  const props = errorReport(kind, value, fallback);
  if (!props || seenFingerprints.has(props.fingerprint)) return;
  seenFingerprints.add(props.fingerprint);
  telemetry.emitSignal("error", props);
}

export function reportRenderError(error: unknown): void {
  reportError("js", error, "render error");
}

let capturing = false;

/** Window listeners for uncaught errors and unhandled rejections, installed once. */
export function captureUncaughtErrors(): void {
  if (capturing || typeof window === "undefined") return;
  capturing = true;
  window.addEventListener("error", (event) => {
    const fallback = event.message || "error";
    reportError("js", event.error ?? event.message, fallback);
  });
  window.addEventListener("unhandledrejection", (event) => reportError("promise", event.reason, "unhandled rejection"));
}

const telemetryConsent = appSlice("telemetryConsent", ["telemetry"]);
const consentChanged = telemetryConsent.event<boolean>("consentChanged", (_, enabled) => ({ telemetry: enabled }));

/** The settings switch: nothing when unchanged, else the preference, the client, the file and the record. */
export async function changeTelemetryConsent(enabled: boolean): Promise<void> {
  if (appStore.get().telemetry === enabled) return;
  consentChanged(enabled);
  telemetry.setConsent(enabled);
  await saveAppPreferences();
  try {
    await studyRecord().append(
      createEventRecord({
        context: TelemetryConsentChanged.context,
        type: TelemetryConsentChanged.type,
        taskId: null,
        sessionId: null,
        payload: { enabled },
      }),
    );
  } catch {
    // The switch holds even when the record cannot take the event.
  }
}
