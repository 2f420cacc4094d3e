// The placement test's screen state: the phases of one sitting and the records it appends. The
// measure itself lives in placementSession and placementModel.
import { markText } from "@/i18n/translate";
import { useRef, useState } from "react";
import { placementContent } from "@/content/accessors";
import { randomId, type EventRecord } from "@/record/eventRecord";
import { studyRecord } from "@/record/studyRecord";
import { answerTiming } from "@/studyCore/answer/answerTiming";
import { placementAreaOrder, shouldStop } from "./placementModel";
import {
  answerCurrent,
  appendOnce,
  chooseNext,
  earlierPlacementIds,
  finishRecords,
  placementResult,
  startRecords,
  startSession,
  type PlacementResult,
  type PlacementSession,
  type StartForm,
} from "./placementSession";

export type PlacementPhase = "intro" | "running" | "halfway" | "result";

const HALFWAY_EVERY = 5;

function appendQuietly(record: EventRecord) {
  studyRecord()
    .append(record)
    .catch((error: unknown) => console.error("診断の記録に失敗しました", error));
}

export function usePlacementTest() {
  const [phase, setPhase] = useState<PlacementPhase>("intro");
  const [session, setSession] = useState<PlacementSession | null>(null);
  const [answered, setAnswered] = useState(false);
  const [result, setResult] = useState<PlacementResult | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  // Built once per finish, so a retry appends the same records and none of them twice.
  const finish = useRef<EventRecord[] | null>(null);

  async function start(form: StartForm) {
    setBusy(true);
    setError(null);
    let earlier = new Set<string>();
    try {
      earlier = earlierPlacementIds(await studyRecord().readAll());
    } catch (failure) {
      console.error("学習記録を読み込めませんでした", failure);
    }
    const started = await placementContent().then(
      (content) => startSession(content, earlier, form, randomId(), Math.random),
      (failure: unknown) => {
        console.error("診断の問題を読み込めませんでした", failure);
        return null;
      },
    );
    setBusy(false);
    if (!started) {
      setError(markText("問題を読み込めませんでした。もう一度お試しください。"));
      return;
    }
    startRecords(started).forEach(appendQuietly);
    finish.current = null;
    setSession(started);
    setAnswered(false);
    setResult(null);
    setPhase("running");
  }

  function answer(choice: string | null) {
    if (!session?.current || answered) return;
    const { session: next, record } = answerCurrent(session, choice);
    if (choice !== null) answerTiming.reportGraded("diagnostic", session.current.question, choice);
    appendQuietly(record);
    setSession(next);
    setAnswered(true);
  }

  async function record() {
    setBusy(true);
    try {
      await appendOnce(finish.current ?? [], studyRecord());
      setError(null);
    } catch (failure) {
      console.error("採点結果の保存に失敗しました", failure);
      setError(markText("採点結果の保存に失敗しました。もう一度お試しください。"));
    } finally {
      setBusy(false);
    }
  }

  async function end(current: PlacementSession, stoppedEarly: boolean) {
    const outcome = placementResult(current, stoppedEarly);
    finish.current = finishRecords(current, outcome);
    setResult(outcome);
    setSession({ ...current, current: null });
    setPhase("result");
    await record();
  }

  async function next() {
    if (!session || !answered) return;
    if (shouldStop(session.state, placementAreaOrder)) return end(session, false);
    const item = chooseNext(session);
    if (!item) return end(session, false);
    setSession({ ...session, current: item });
    setAnswered(false);
    setPhase(session.state.answered % HALFWAY_EVERY === 0 ? "halfway" : "running");
  }

  return {
    phase,
    session,
    answered,
    result,
    error,
    busy,
    // Each step reports its own failures on the screen, so the buttons need not wait for it.
    start: (form: StartForm) => void start(form),
    answer,
    next: () => void next(),
    resume: () => setPhase("running"),
    stopNow: () => void (session && end(session, true)),
    retryRecord: () => void record(),
    restart: () => {
      setPhase("intro");
      setSession(null);
      setResult(null);
      setError(null);
    },
  };
}
