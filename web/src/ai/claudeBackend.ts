// Claude Code as the page sees it: presence and sign-in through the tools' plug-in, chat turns through
// `claude_exec`.
import { IpcBridge, type Invoke } from "@/shell/ipc/bridge";
import type { Locale } from "@/i18n/locale";
import { outputLanguageBlock } from "./outputLanguage";
import { channelArg, openShellChannel, progressReader, type OpenChannel, type ProgressCallback } from "./progress";
import { tollanClient, tollanErrorCode, type TollanClient } from "@/shell/tollan/tollanClient";

export interface AiReply {
  text: string;
  sessionId: string | null;
}

export interface ClaudeSignIn {
  loggedIn: boolean;
  email: string | null;
  /** Present only when the state could not be read. */
  unknown?: true;
}

export interface ClaudeRequest {
  prompt: string;
  model?: string;
  effort?: string;
  resume?: string;
  cwd?: string;
  language?: Locale;
  voice?: string;
  allowedTools?: string[];
}

export interface ClaudeBackendApi {
  present(): Promise<boolean>;
  installedVersion(): Promise<string | null>;
  installing(): Promise<boolean>;
  install(): Promise<boolean>;
  status(): Promise<ClaudeSignIn>;
  /** `onAddress` hears the sign-in address the tool printed, for a learner whose browser did not open. */
  login(onAddress?: (address: string) => void): Promise<ClaudeSignIn>;
  logout(): Promise<ClaudeSignIn>;
  run(request: ClaudeRequest, onProgress?: ProgressCallback): Promise<AiReply>;
}

/** The part of the tools' plug-in client that the backends use. */
export type ToolClient = Pick<TollanClient, "info" | "install" | "login" | "authStatus" | "codexModels">;

export interface BackendPorts {
  invoke: Invoke;
  tools: ToolClient;
  openChannel: OpenChannel;
}

export const shellPorts: BackendPorts = {
  invoke: (command, args) => IpcBridge.invoke(command, args),
  tools: tollanClient,
  openChannel: openShellChannel,
};

const blankToNull = (text: string | undefined) => (text === undefined || text.trim() === "" ? null : text);

export async function toolEntry(tools: ToolClient, tool: "claude" | "codex") {
  return (await tools.info()).find((entry) => entry.tool === tool);
}

/** Sign-in never fails towards a screen: an unreadable state is "unknown", a missing tool signed out. */
export async function claudeSignIn(tools: ToolClient): Promise<ClaudeSignIn> {
  let answer;
  try {
    answer = await tools.authStatus("claude");
  } catch (failure) {
    return tollanErrorCode(failure) === "cli_missing"
      ? { loggedIn: false, email: null }
      : { loggedIn: false, email: null, unknown: true };
  }
  if (!answer || answer.state === "logged_out") return { loggedIn: false, email: null };
  if (answer.state === "unknown") return { loggedIn: false, email: null, unknown: true };
  return { loggedIn: true, email: answer.account ?? null };
}

/** Only a missing tool is worth telling: any other sign-in failure shows in the status read after it. */
export async function loginIgnoringFailure(
  tools: ToolClient,
  tool: "claude" | "codex",
  onAddress?: (address: string) => void,
): Promise<void> {
  try {
    await tools.login(tool, onAddress);
  } catch (failure) {
    if (tollanErrorCode(failure) === "cli_missing") throw failure;
  }
}

export function createClaudeBackend(ports: BackendPorts = shellPorts): ClaudeBackendApi {
  const { invoke, tools, openChannel } = ports;
  const status = () => claudeSignIn(tools);
  return {
    present: async () => {
      const entry = await toolEntry(tools, "claude");
      return entry !== undefined && entry.inUse !== null && entry.inUse !== undefined;
    },
    installedVersion: async () => (await toolEntry(tools, "claude"))?.appVersion ?? null,
    installing: async () => (await toolEntry(tools, "claude"))?.installing ?? false,
    install: async () => {
      await tools.install("claude");
      return true;
    },
    status,
    login: async (onAddress) => {
      await loginIgnoringFailure(tools, "claude", onAddress);
      return status();
    },
    logout: async () => {
      await invoke("claude_logout", {});
      return status();
    },
    run: async (request, onProgress) => {
      const prompt = request.prompt + (request.voice ?? "") + outputLanguageBlock(request.language);
      const reply = await invoke("claude_exec", {
        prompt,
        cwd: blankToNull(request.cwd),
        model: blankToNull(request.model) ?? "sonnet",
        effort: request.effort ?? null,
        allowedTools: request.allowedTools ?? [],
        permissionMode: null,
        resume: blankToNull(request.resume),
        mcpConfig: null,
        ...channelArg(openChannel, "onProgress", progressReader(onProgress)),
      });
      return reply as AiReply;
    },
  };
}
