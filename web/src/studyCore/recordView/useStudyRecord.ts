import { useCallback, useEffect, useState } from "react";
import type { EventRecord } from "@/record/eventRecord";
import { studyRecord } from "@/record/studyRecord";
import { failureText } from "@/shell/ipc/bridge";

export type RecordRead =
  | { phase: "loading"; events: readonly EventRecord[] }
  | { phase: "ready"; events: readonly EventRecord[] }
  | { phase: "failed"; events: readonly EventRecord[]; error: string };

const empty: readonly EventRecord[] = [];

/**
 * The whole study record, as the page keeps it (read from the day files once). A failed read is its own phase, so a
 * screen never mistakes a record it could not read for a fresh start.
 */
export function useStudyRecord(read: () => Promise<EventRecord[]> = () => studyRecord().readAll()) {
  const [state, setState] = useState<RecordRead>({ phase: "loading", events: empty });
  const [attempt, setAttempt] = useState(0);
  // The reader is fixed for a screen's life; a retry reads again.
  const [reader] = useState(() => read);

  useEffect(() => {
    let open = true;
    reader().then(
      (events) => open && setState({ phase: "ready", events }),
      (failure: unknown) => open && setState({ phase: "failed", events: empty, error: failureText(failure) }),
    );
    return () => {
      open = false;
    };
  }, [attempt, reader]);

  const retry = useCallback(() => {
    setState({ phase: "loading", events: empty });
    setAttempt((n) => n + 1);
  }, []);
  return { ...state, retry };
}
