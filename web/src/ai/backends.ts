// The backends every AI caller goes through. Window test hooks stand in for either backend; both are
// read again at every call, so a test can install or remove one at any time.
import { createClaudeBackend, type ClaudeBackendApi } from "./claudeBackend";
import { createCodexBackend, toImageError, type CodexBackendApi } from "./codexBackend";

declare global {
  interface Window {
    __quillClaudeBackendMock?: ClaudeBackendApi;
    /** May leave out any operation; the page answers for the missing ones. */
    __quillCodexMock?: Partial<CodexBackendApi>;
  }
}

export interface ImageCallTiming {
  ms: number;
  failure: string | null;
}

type Listener<T> = (timing: T) => void;

/** Listeners run in the order they were added; one that fails is skipped. */
export function createListeners<T>() {
  const listeners = new Set<Listener<T>>();
  return {
    add(listener: Listener<T>): () => void {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    report(timing: T): void {
      for (const listener of listeners) {
        try {
          listener(timing);
        } catch {
          // A listener's own failure must not change the call it watches.
        }
      }
    },
  };
}

export const imageListeners = createListeners<ImageCallTiming>();

const claudeBackend = createClaudeBackend();
const codexBackend = createCodexBackend();

export function getClaudeBackend(): ClaudeBackendApi {
  return window.__quillClaudeBackendMock ?? claudeBackend;
}

const unavailable = () => Object.assign(new Error("codex_unavailable"), { code: "codex_unavailable" });

function wrapCodex(backend: Partial<CodexBackendApi>): CodexBackendApi {
  const missing = (operation: string) => () => Promise.reject(new Error(`codex backend has no ${operation}`));
  return {
    present: backend.present?.bind(backend) ?? missing("present"),
    info: backend.info?.bind(backend) ?? missing("info"),
    installing: () => backend.installing?.() ?? Promise.resolve(false),
    install: backend.install?.bind(backend) ?? missing("install"),
    status: backend.status?.bind(backend) ?? missing("status"),
    login: backend.login?.bind(backend) ?? missing("login"),
    logout: backend.logout?.bind(backend) ?? missing("logout"),
    usage: backend.usage?.bind(backend) ?? missing("usage"),
    models: () => backend.models?.() ?? Promise.resolve([]),
    run: (request, onProgress) => (backend.run ? backend.run(request, onProgress) : Promise.reject(unavailable())),
    generateImage: async (request, options) => {
      const started = performance.now();
      try {
        if (!backend.generateImage) throw new Error("codex:setup: codex を利用できません");
        const result = await backend.generateImage(request, options);
        imageListeners.report({ ms: Math.round(performance.now() - started), failure: null });
        return result;
      } catch (failure) {
        const converted = toImageError(failure);
        imageListeners.report({ ms: Math.round(performance.now() - started), failure: converted.kind });
        throw converted;
      }
    },
  };
}

const wrappers = new WeakMap<object, CodexBackendApi>();

export function getCodexBackend(): CodexBackendApi {
  const backend: Partial<CodexBackendApi> = window.__quillCodexMock ?? codexBackend;
  let wrapper = wrappers.get(backend);
  if (!wrapper) {
    wrapper = wrapCodex(backend);
    wrappers.set(backend, wrapper);
  }
  return wrapper;
}
