// The one road from a screen to an AI: picks the model (the light one for quick structured answers),
// sends the request to the backend of the model's provider and tells the listeners how the call went.
import type { Locale } from "@/i18n/locale";
import { failureText } from "@/shell/ipc/bridge";
import { createListeners, getClaudeBackend, getCodexBackend, imageListeners, type ImageCallTiming } from "./backends";
import type { AiReply, ClaudeRequest } from "./claudeBackend";
import type { CodexRequest } from "./codexBackend";
import { lightModel, providerOf, type ListedModel } from "./models";
import { outputLanguageBlock } from "./outputLanguage";
import type { ProgressCallback } from "./progress";

export type { AiReply };

export interface AiRequest {
  prompt: string;
  /** `generate` asks for the light model of the request model's provider. */
  purpose: "coach" | "generate";
  model?: string;
  effort?: string;
  resume?: string;
  cwd?: string;
  language?: Locale;
  voice?: string;
  tools?: { learnerData?: boolean; web?: boolean };
}

export interface AiCallTiming {
  /** The model the call went to; `sonnet` when the request named none. */
  model: string;
  purpose: AiRequest["purpose"];
  ms: number;
  error: string | null;
}

function resolveModel(request: AiRequest, listed: readonly ListedModel[]): string | undefined {
  if (request.purpose === "generate") return lightModel(providerOf(request.model), listed);
  return request.model;
}

function claudeRequest(request: AiRequest, model: string | undefined): ClaudeRequest {
  const allowedTools = [
    ...(request.tools?.learnerData ? ["Read", "Grep", "Glob"] : []),
    ...(request.tools?.web ? ["WebSearch", "WebFetch"] : []),
  ];
  return {
    prompt: request.prompt,
    ...(model !== undefined ? { model } : {}),
    ...(request.effort !== undefined ? { effort: request.effort } : {}),
    ...(request.resume !== undefined ? { resume: request.resume } : {}),
    ...(request.cwd !== undefined ? { cwd: request.cwd } : {}),
    ...(request.language !== undefined ? { language: request.language } : {}),
    ...(request.voice !== undefined ? { voice: request.voice } : {}),
    ...(allowedTools.length > 0 ? { allowedTools } : {}),
  };
}

function codexRequest(request: AiRequest, model: string): CodexRequest {
  // `gpt:` alone sends no model, so Codex answers with its own default.
  const slug = model.slice("gpt:".length);
  return {
    prompt: request.prompt + (request.voice ?? "") + outputLanguageBlock(request.language),
    ...(slug !== "" ? { model: slug } : {}),
    ...(request.effort !== undefined ? { effort: request.effort } : {}),
    ...(request.resume !== undefined ? { resume: request.resume } : {}),
    ...(request.cwd !== undefined ? { cwd: request.cwd } : {}),
    ...(request.tools?.learnerData ? { learnerData: true } : {}),
    ...(request.tools?.web ? { web: true } : {}),
  };
}

export function createAiRunner() {
  const callListeners = createListeners<AiCallTiming>();
  let codexModels: ListedModel[] = [];

  return {
    async run(request: AiRequest, onProgress?: ProgressCallback): Promise<AiReply> {
      const started = performance.now();
      const model = resolveModel(request, codexModels);
      const report = (error: string | null) =>
        callListeners.report({
          model: model ?? "sonnet",
          purpose: request.purpose,
          ms: Math.round(performance.now() - started),
          error,
        });
      try {
        const reply =
          model === undefined || providerOf(model) === "claude"
            ? await getClaudeBackend().run(claudeRequest(request, model), onProgress)
            : await getCodexBackend().run(codexRequest(request, model), onProgress);
        report(null);
        return reply;
      } catch (failure) {
        report(failureText(failure));
        throw failure;
      }
    },
    onCall: (listener: (timing: AiCallTiming) => void) => callListeners.add(listener),
    onImage: (listener: (timing: ImageCallTiming) => void) => imageListeners.add(listener),
    /** Asks Codex for its models; the cache is empty when it cannot tell. */
    async refreshCodexModels(): Promise<ListedModel[]> {
      try {
        codexModels = await getCodexBackend().models();
      } catch {
        codexModels = [];
      }
      return codexModels;
    },
    codexModels: (): ListedModel[] => codexModels,
  };
}

export type AiRunner = ReturnType<typeof createAiRunner>;

const runner = createAiRunner();

export function getAiRunner(): AiRunner {
  return runner;
}
