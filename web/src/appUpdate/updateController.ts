// The application's own update: a check at start-up and every 24 hours, then download, install and
// relaunch when the learner asks. The state is observable so the banner and the settings card follow it.
import { toFailure } from "./failure";
import { createObservableStore, type ObservableStore } from "@/shell/store/observableStore";
import type { UpdateState } from "@/shell/store/appState";

export const checkPeriodMs = 86_400_000;

export interface AvailableUpdate {
  version: string;
  notes: string | null;
  date: string | null;
}

/** How the page reaches an updater: the shell's self-updater, or a test's stand-in. */
export interface UpdateBackend {
  mode: "updater";
  check(): Promise<AvailableUpdate | null>;
  /** Downloads and installs the update the last check found; progress is 0..1, or null while the size is unknown. */
  install(onProgress: (progress: number | null) => void): Promise<void>;
  relaunch(): Promise<void>;
}

export interface UpdateController {
  state: ObservableStore<UpdateState>;
  /** A check from the timer stays silent on failure; one the learner asked for shows its error. */
  check(showErrors?: boolean): Promise<void>;
  install(): Promise<void>;
  /** Starts the installed version; used again when the restart right after the install failed. */
  relaunch(): Promise<void>;
  /** Checks now and every 24 hours; answers the function that stops the timer. */
  start(): () => void;
}

export interface ControllerDeps {
  backend: UpdateBackend | null;
  now(): number;
  every(ms: number, run: () => void): () => void;
}

export function initialUpdateState(mode: UpdateState["mode"]): UpdateState {
  return {
    mode,
    version: null,
    checking: false,
    available: null,
    installing: false,
    progress: null,
    installed: false,
    error: null,
    lastCheckedAt: null,
  };
}

/** True while there is an update the learner can install. */
export function updateOffered(state: UpdateState): boolean {
  return state.available !== null && !state.installed;
}

export function createUpdateController({ backend, now, every }: ControllerDeps): UpdateController {
  const state = createObservableStore<UpdateState>(initialUpdateState(backend ? "updater" : "none"));
  const patch = (changes: Partial<UpdateState>) => state.update((current) => ({ ...current, ...changes }));
  const busy = () => state.get().checking || state.get().installing;
  // A check speaks only for its own errors: an install or restart failure stays until the next attempt.
  const withoutCheckError = (error: UpdateState["error"]) => (error?.kind === "check" ? null : error);

  async function check(showErrors = false): Promise<void> {
    if (!backend || busy()) return;
    patch({ checking: true, error: withoutCheckError(state.get().error) });
    try {
      const available = await backend.check();
      patch({ available, checking: false, lastCheckedAt: new Date(now()).toISOString() });
    } catch (failure) {
      const kept = withoutCheckError(state.get().error);
      patch({ checking: false, error: showErrors ? { kind: "check", ...toFailure(failure) } : kept });
    }
  }

  async function relaunch(): Promise<void> {
    if (!backend || !state.get().installed) return;
    patch({ error: null });
    try {
      await backend.relaunch();
    } catch (failure) {
      // The new version is in place; only the restart is left, and the learner can ask for it again.
      patch({ error: { kind: "restart", ...toFailure(failure) } });
    }
  }

  async function install(): Promise<void> {
    if (!backend || state.get().available === null || busy()) return;
    patch({ installing: true, progress: null, error: null });
    try {
      await backend.install((progress) => patch({ progress }));
    } catch (failure) {
      patch({ installing: false, error: { kind: "install", ...toFailure(failure) } });
      return;
    }
    patch({ installing: false, installed: true });
    await relaunch();
  }

  function start(): () => void {
    if (!backend) return () => {};
    void check(false);
    return every(checkPeriodMs, () => void check(false));
  }

  return { state, check, install, relaunch, start };
}
