// The page's client of the tollan plug-in: its commands, its two upkeep events and its
// error object. The AI backends and the setup actions reach the tools only through it.
import { z } from "zod";
import { IpcBridge, type Invoke, type UnlistenFn } from "@/shell/ipc/bridge";
import { tryChannel, type OpenChannel } from "@/shell/ipc/channel";

export const TOLLAN_ERROR_CODES = [
  "cli_missing",
  "login_failed",
  "install_failed",
  "checksum_mismatch",
  "busy",
  "unsupported_platform",
  "stopped",
  "update_unavailable",
  "update_blocked",
  "unexpected",
] as const;

export const TollanErrorCode = z.enum(TOLLAN_ERROR_CODES);
export type TollanErrorCode = z.infer<typeof TollanErrorCode>;

export const ToolName = z.enum(["claude", "codex"]);
export type ToolName = z.infer<typeof ToolName>;

/** The plug-in's error as the bridge hands it over; `tool` is left out when none is concerned. */
const ErrorObject = z
  .object({ code: TollanErrorCode, tool: z.unknown().optional(), detail: z.unknown().optional() })
  .transform(({ code, tool, detail }) => ({
    code,
    tool: ToolName.safeParse(tool).data,
    detail: typeof detail === "string" ? detail : "",
  }));

export class TollanError extends Error {
  override readonly name = "TollanError";
  readonly code: TollanErrorCode;
  readonly tool?: ToolName;
  readonly detail: string;

  constructor(code: TollanErrorCode, detail = "", tool?: ToolName) {
    super(detail === "" ? code : `${code}: ${detail}`);
    this.code = code;
    this.detail = detail;
    if (tool !== undefined) this.tool = tool;
  }

  /** Any failure of a plug-in command as a TollanError: the plug-in's object keeps its fields, anything else is `unexpected`. */
  static from(failure: unknown): TollanError {
    if (failure instanceof TollanError) return failure;
    const parsed = ErrorObject.safeParse(errorValue(failure));
    if (parsed.success) return new TollanError(parsed.data.code, parsed.data.detail, parsed.data.tool);
    return new TollanError("unexpected", failure instanceof Error ? failure.message : String(failure));
  }
}

// The bridge may hand the error over as the object itself or as its JSON text.
function errorValue(failure: unknown): unknown {
  if (typeof failure !== "string") return failure;
  try {
    return JSON.parse(failure) as unknown;
  } catch {
    return failure;
  }
}

/** The plug-in's error code of a failure, or null when it carries none. */
export function tollanErrorCode(failure: unknown): TollanErrorCode | null {
  if (failure instanceof TollanError) return failure.code;
  const parsed = ErrorObject.safeParse(errorValue(failure));
  return parsed.success ? parsed.data.code : null;
}

export const ToolInfo = z.object({
  tool: ToolName,
  /** Where the tool would be taken from right now: the private copy or the learner's own install. */
  inUse: z.enum(["app", "own"]).nullable(),
  appVersion: z.string().nullable(),
  installing: z.boolean(),
});
export type ToolInfo = z.infer<typeof ToolInfo>;

export const AuthStatus = z.object({
  state: z.enum(["logged_in", "logged_out", "unknown"]),
  account: z.string().optional(),
});
export type AuthStatus = z.infer<typeof AuthStatus>;

export const CodexModel = z.object({
  slug: z.string(),
  name: z.string(),
  efforts: z.array(z.string()),
});
export type CodexModel = z.infer<typeof CodexModel>;

const FailureRecord = z.object({ code: TollanErrorCode, tool: ToolName.optional(), detail: z.string() });

export const Maintained = z.object({
  installed: z.array(ToolName),
  updated: z.array(ToolName),
  failed: z.array(FailureRecord),
});
export type Maintained = z.infer<typeof Maintained>;

export const AppUpdateMode = z.enum(["updater", "git", "none"]);
export type AppUpdateMode = z.infer<typeof AppUpdateMode>;

export const GitUpdateStatus = z.object({
  supported: z.boolean(),
  reason: z
    .enum(["not_a_checkout", "detached", "no_upstream", "fetch_failed", "count_failed", "git_missing"])
    .optional(),
  detail: z.string().optional(),
  branch: z.string().nullable(),
  upstream: z.string().nullable(),
  behind: z.number().int().nonnegative(),
  ahead: z.number().int().nonnegative(),
  commits: z.array(z.string()),
  blockedBy: z.array(z.string()),
  needsInstall: z.boolean(),
  lastChecked: z.number().int().nonnegative(),
});
export type GitUpdateStatus = z.infer<typeof GitUpdateStatus>;

const ToolList = z.array(ToolName);

/** A package download of an install: bytes so far, and the length the server announced (null when none). */
export const InstallProgress = z.object({
  tool: ToolName,
  received: z.number().nonnegative(),
  total: z.number().nonnegative().nullable(),
});
export type InstallProgress = z.infer<typeof InstallProgress>;

export type Listen = <T>(event: string, handler: (payload: T) => void) => Promise<UnlistenFn>;

export interface TollanClient {
  info(): Promise<ToolInfo[]>;
  /** The installed version. */
  install(tool: ToolName): Promise<string>;
  /** Lasts until the sign-in ends; `onAddress` hears the sign-in address the tool printed, if it prints one. */
  login(tool: ToolName, onAddress?: (address: string) => void): Promise<void>;
  cancelLogin(tool: ToolName): Promise<void>;
  authStatus(tool: ToolName): Promise<AuthStatus>;
  maintain(): Promise<Maintained>;
  codexModels(): Promise<CodexModel[]>;
  appUpdateMode(): Promise<AppUpdateMode>;
  appUpdateCheck(): Promise<GitUpdateStatus>;
  appUpdateApply(): Promise<GitUpdateStatus>;
  /** An upkeep pass that found missing tools or updated one has ended. */
  onUpdated(handler: (report: Maintained) => void): Promise<UnlistenFn>;
  /** An upkeep pass is about to install the tools that have no private copy. */
  onInstalling(handler: (tools: ToolName[]) => void): Promise<UnlistenFn>;
  /** An install, from a button or the upkeep, is downloading its package. */
  onInstallProgress(handler: (progress: InstallProgress) => void): Promise<UnlistenFn>;
}

export const UPDATED_EVENT = "tollan://updated";
export const INSTALLING_EVENT = "tollan://installing";
export const INSTALL_PROGRESS_EVENT = "tollan://install-progress";

export function createTollanClient(
  invoke: Invoke,
  listen: Listen,
  openChannel: OpenChannel = tryChannel,
): TollanClient {
  async function call<T>(command: string, answer: z.ZodType<T>, args: Record<string, unknown> = {}): Promise<T> {
    let value: unknown;
    try {
      value = await invoke(`plugin:tollan|${command}`, args);
    } catch (failure) {
      throw TollanError.from(failure);
    }
    const parsed = answer.safeParse(value);
    if (!parsed.success) throw new TollanError("unexpected", `${command}: ${parsed.error.message}`);
    return parsed.data;
  }
  const nothing = z
    .null()
    .or(z.undefined())
    .transform(() => undefined);

  return {
    info: () => call("info", z.array(ToolInfo)),
    install: (tool) => call("install", z.string(), { tool }),
    login: (tool, onAddress) => {
      const channel = onAddress ? openChannel(onAddress) : undefined;
      return call("login", nothing, { tool, ...(channel ? { onAddress: channel } : {}) });
    },
    cancelLogin: (tool) => call("cancel_login", nothing, { tool }),
    authStatus: (tool) => call("auth_status", AuthStatus, { tool }),
    maintain: () => call("maintain", Maintained),
    codexModels: () => call("codex_models", z.array(CodexModel)),
    appUpdateMode: () => call("app_update_mode", AppUpdateMode),
    appUpdateCheck: () => call("app_update_check", GitUpdateStatus),
    appUpdateApply: () => call("app_update_apply", GitUpdateStatus),
    onUpdated: (handler) =>
      listen<unknown>(UPDATED_EVENT, (payload) => {
        const report = Maintained.safeParse(payload);
        if (report.success) handler(report.data);
      }),
    onInstalling: (handler) =>
      listen<unknown>(INSTALLING_EVENT, (payload) => {
        const tools = ToolList.safeParse(payload);
        if (tools.success) handler(tools.data);
      }),
    onInstallProgress: (handler) =>
      listen<unknown>(INSTALL_PROGRESS_EVENT, (payload) => {
        const progress = InstallProgress.safeParse(payload);
        if (progress.success) handler(progress.data);
      }),
  };
}

/** The application's client; the bridge honours the window test hooks. */
export const tollanClient: TollanClient = createTollanClient(
  (command, args) => IpcBridge.invoke(command, args),
  (event, handler) => IpcBridge.listen(event, handler),
);
