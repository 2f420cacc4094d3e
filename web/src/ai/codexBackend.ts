// Codex (ChatGPT) as the page sees it: presence, sign-in and the model list through the tools' plug-in,
// chat turns, usage, tool information, stored pictures and picture generation through the shell's
// Codex commands.
import { randomId } from "@/record/eventRecord";
import { loginIgnoringFailure, shellPorts, toolEntry, type AiReply, type BackendPorts } from "./claudeBackend";
import { channelArg, progressReader, type ProgressCallback } from "./progress";
import type { ListedModel } from "./models";

export interface CodexSignIn {
  loggedIn: boolean;
  email: null;
}

export interface CodexToolInfo {
  present: boolean;
  path: string | null;
  version: string | null;
  hostPresent: boolean | null;
}

export interface CodexUsage {
  asOf: unknown;
  primary: unknown;
  secondary: unknown;
  credits: unknown;
}

export interface CodexRequest {
  prompt: string;
  model?: string;
  effort?: string;
  resume?: string;
  cwd?: string;
  learnerData?: boolean;
  web?: boolean;
}

export interface ImageRequest {
  prompt: string;
  savePath: string;
}

export interface ImageOptions {
  signal?: AbortSignal;
  onProgress?: (label: string) => void;
}

export interface GenerateResult {
  savePath: string;
  width: number | null;
  height: number | null;
  threadId: string | null;
}

export const imageFailureKinds = [
  "setup",
  "no_image",
  "rate_limit",
  "credits",
  "auth",
  "safety",
  "model",
  "timeout",
  "cancelled",
  "other",
] as const;
export type ImageFailureKind = (typeof imageFailureKinds)[number];

export class CodexImageError extends Error {
  readonly kind: ImageFailureKind;
  constructor(kind: ImageFailureKind, message: string) {
    super(message);
    this.name = "CodexImageError";
    this.kind = kind;
  }
}

const CODED_FAILURE = /^codex:([a-z_]+):\s*([\s\S]*)$/;

/** Splits a picture run's failure text into its kind and the message for the learner. */
export function toImageError(failure: unknown): CodexImageError {
  if (failure instanceof CodexImageError) return failure;
  const text = failure instanceof Error ? failure.message : String(failure);
  const coded = CODED_FAILURE.exec(text.trim());
  if (coded && (imageFailureKinds as readonly string[]).includes(coded[1])) {
    return new CodexImageError(coded[1] as ImageFailureKind, coded[2]);
  }
  return new CodexImageError("other", text);
}

export interface CodexBackendApi {
  present(): Promise<boolean>;
  info(): Promise<CodexToolInfo>;
  installing(): Promise<boolean>;
  install(): Promise<boolean>;
  status(): Promise<CodexSignIn>;
  login(onAddress?: (address: string) => void): Promise<CodexSignIn>;
  logout(): Promise<CodexSignIn>;
  usage(): Promise<CodexUsage>;
  models(): Promise<ListedModel[]>;
  run(request: CodexRequest, onProgress?: ProgressCallback): Promise<AiReply>;
  generateImage(request: ImageRequest, options?: ImageOptions): Promise<GenerateResult>;
}

const noInfo: CodexToolInfo = { present: false, path: null, version: null, hostPresent: null };
const noUsage: CodexUsage = { asOf: null, primary: null, secondary: null, credits: null };

export function createCodexBackend(ports: BackendPorts = shellPorts): CodexBackendApi {
  const { invoke, tools, openChannel } = ports;
  const status = async (): Promise<CodexSignIn> => {
    try {
      const answer = await tools.authStatus("codex");
      return { loggedIn: answer?.state === "logged_in", email: null };
    } catch {
      return { loggedIn: false, email: null };
    }
  };
  return {
    present: async () => {
      const entry = await toolEntry(tools, "codex");
      return entry !== undefined && entry.inUse !== null && entry.inUse !== undefined;
    },
    info: async () => ((await invoke("codex_info", {})) as CodexToolInfo | null) ?? { ...noInfo },
    installing: async () => (await toolEntry(tools, "codex"))?.installing ?? false,
    install: async () => {
      await tools.install("codex");
      return true;
    },
    status,
    login: async (onAddress) => {
      await loginIgnoringFailure(tools, "codex", onAddress);
      return status();
    },
    logout: async () => {
      await invoke("codex_logout", {});
      return status();
    },
    usage: async () => ((await invoke("codex_usage", {})) as CodexUsage | null) ?? { ...noUsage },
    models: async () => {
      try {
        return (await tools.codexModels()).map(({ slug, name }) => ({ slug, name }));
      } catch {
        return [];
      }
    },
    run: async (request, onProgress) => {
      const reply = await invoke("codex_exec", {
        prompt: request.prompt,
        cwd: request.cwd ?? null,
        model: request.model ?? null,
        effort: request.effort ?? null,
        learnerData: request.learnerData ?? false,
        web: request.web ?? false,
        resume: request.resume ?? null,
        ...channelArg(openChannel, "onProgress", progressReader(onProgress)),
      });
      if (!reply) throw new Error("codex:setup: ChatGPT (Codex) is not available");
      return reply as AiReply;
    },
    generateImage: async (request, options = {}) => {
      const { signal, onProgress } = options;
      if (signal?.aborted) throw new CodexImageError("cancelled", "中断しました");
      const progress = channelArg(openChannel, "onProgress", (label) => onProgress?.(label));
      const runId = randomId();
      const cancel = () => {
        invoke("codex_cancel", { runId }).catch(() => {});
      };
      signal?.addEventListener("abort", cancel, { once: true });
      try {
        const result = await invoke("generate_image", { ...request, runId, ...progress });
        if (!result) throw new CodexImageError("setup", "codex を利用できません");
        return result as GenerateResult;
      } catch (failure) {
        throw toImageError(failure);
      } finally {
        signal?.removeEventListener("abort", cancel);
      }
    },
  };
}
