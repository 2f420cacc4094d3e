// The study-record sync measured in Node with the application's own sync modules: one computer
// pushes a generated 100,000-event record to the backend, a second, empty one pulls it all.
// Files, state and the record are kept in memory, so the time is the sync's and the backend's.
import type { EventRecord } from "../../src/record/eventRecord";
import { createLearningSync } from "../../src/sync/learningSync";
import { createSyncRemote } from "../../src/sync/syncRemote";
import type { AppState } from "../../src/shell/store/appState";
import { generateStudyRecord } from "../generateStudyRecord";

export interface Backend {
  url: string;
  publishableKey: string;
  userId: string;
  accessToken: string;
}

/** A computer with its record in memory, signed in to the backend's user with consent given. */
function computer(backend: Backend, events: EventRecord[]) {
  const files = new Map<string, string>();
  let state = {
    account: { id: backend.userId },
    syncDecision: "granted",
    learningSync: { busy: false, lastSyncedAt: null, error: false },
  } as unknown as AppState;
  const failures: unknown[] = [];
  const sync = createLearningSync({
    files: {
      readText: async (path) => {
        const text = files.get(path);
        if (text === undefined) throw new Error(`no file ${path}`);
        return text;
      },
      writeText: async (path, content) => void files.set(path, content),
      list: async () => [],
    },
    getState: () => state,
    patchState: (patch) => void (state = { ...state, ...patch }),
    readEvents: async () => events,
    append: async (event) => void events.push(event),
    appendPulled: async (event) => void events.push(event),
    remoteFor: () =>
      createSyncRemote({
        baseUrl: backend.url,
        publishableKey: backend.publishableKey,
        userId: backend.userId,
        getAccessToken: async () => backend.accessToken,
        fetch: (input, init) => fetch(input, init),
      }),
    bankQuestionIds: async () => new Set(),
    savePreferences: async () => {},
    now: () => Date.now(),
    log: (_message, failure) => void failures.push(failure),
  });
  return { sync, events, failed: () => state.learningSync.error, failures };
}

/** The generated record, as the bench's database side inserts the same rows. */
export function benchRecord(): EventRecord[] {
  return generateStudyRecord().events;
}

async function timedSync(backend: Backend, events: EventRecord[]) {
  const machine = computer(backend, events);
  const started = performance.now();
  await machine.sync.sync();
  const ms = performance.now() - started;
  if (machine.failed()) throw new Error(`the sync failed: ${String(machine.failures.at(-1))}`);
  return { ms, events: machine.events.length };
}

/** A computer holding the whole record syncs: it pushes every event the backend lacks. */
export const pushFrom = (backend: Backend, record: EventRecord[]) => timedSync(backend, [...record]);

/** An empty computer syncs: it pulls the account's whole record. */
export const pullInto = (backend: Backend) => timedSync(backend, []);
