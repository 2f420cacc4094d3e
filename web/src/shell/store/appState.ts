import type { MainAi, ModelProfiles } from "@/shell/preferences/modelRules";
import type { PersonaId } from "@/shell/preferences/personaIds";
import type { Locale } from "@/i18n/locale";
import { sidebarDefaultWidth } from "@/kit";

export type Theme = "light" | "dark" | "system";
export type Effort = "low" | "medium" | "high" | "xhigh" | "max";

export interface AccountUser {
  id: string;
  email: string | null;
  provider: string;
  name: string | null;
  avatarUrl: string | null;
}

export interface Announcement {
  id: string;
  title: string;
  publishedAt: string;
  body: string;
  level: "important" | "info";
  linkUrl: string | null;
  linkLabel: string | null;
  endsAt: string | null;
}

export interface ToolFailure {
  kind: "install" | "login";
  detail: string;
}

export interface UpdateState {
  mode: "updater" | "none";
  version: string | null;
  checking: boolean;
  available: { version: string; notes: string | null; date: string | null } | null;
  installing: boolean;
  progress: number | null;
  installed: boolean;
  /** "restart": the update is installed and only the restart after it failed. */
  error: { kind: "check" | "install" | "restart"; code: string; detail: string } | null;
  lastCheckedAt: string | null;
}

/** How far a tool install's download has come; `total` is null when the size is not known. */
export interface DownloadProgress {
  received: number;
  total: number | null;
}

export interface CodexInfo {
  present: boolean;
  path: string | null;
  version: string | null;
  hostPresent: boolean;
}

/** The page's one global state; every writer replaces it whole with `update`. */
/** An event of the record that the account's copy refuses as bad data; it stays on this computer. */
export interface SetAsideEvent {
  id: string;
  type: string;
  ts: string;
}

export interface LearningSyncStatus {
  busy: boolean;
  lastSyncedAt: string | null;
  error: boolean;
  /** The last failure was an answer of the backend, not a request that got none. */
  refused: boolean;
  /** The events refused as bad data at the last sync that got that far. */
  setAside: SetAsideEvent[];
}

export interface AppState {
  claudeReady: boolean | null;
  claudeVersion: string | null;
  claudeAuth: { loggedIn: boolean; email: string | null; unknown?: boolean };
  claudeAuthKnown: boolean;
  claudeSignInExpired: boolean;
  installingClaude: boolean;
  /** The running Claude Code install's download; null before its first report. */
  claudeDownload: DownloadProgress | null;
  claudeAuthBusy: boolean;
  claudeSigningIn: boolean;
  /** The address Claude's sign-in printed while it waits, for a browser that did not open. */
  claudeSignInAddress: string | null;
  claudeError: ToolFailure | null;
  model: string;
  mainAi: MainAi | null;
  modelProfiles: ModelProfiles;
  aiExplicit: boolean;
  gptModels: { slug: string; name: string }[];
  effort: Effort | null;
  account: AccountUser | null;
  accountBusy: boolean;
  accountError: string | null;
  accountSignInUrl: string | null;
  syncDecision: "undecided" | "granted" | "revoked" | null;
  learningSync: LearningSyncStatus;
  orbContent: { syncing: boolean; counts: Record<number, number> | null };
  locale: Locale;
  persona: PersonaId;
  personaPicked: boolean;
  theme: Theme;
  sidebarWidth: number;
  telemetry: boolean;
  announcements: Announcement[];
  announcementsRead: string[];
  appUpdate: UpdateState;
  introducedVersion: string | null;
  whatsNewVersion: string | null;
  codexReady: boolean | null;
  codexInfo: CodexInfo | null;
  installingCodex: boolean;
  codexDownload: DownloadProgress | null;
  codexAuth: { loggedIn: boolean; email: string | null };
  codexSignInExpired: boolean;
  codexAuthBusy: boolean;
  codexSigningIn: boolean;
  codexSignInAddress: string | null;
  codexUsage: unknown;
  codexError: ToolFailure | null;
  initializing: boolean;
  setupError: string | null;
}

export function initialAppState(): AppState {
  return {
    claudeReady: null,
    claudeVersion: null,
    claudeAuth: { loggedIn: false, email: null },
    claudeAuthKnown: false,
    claudeSignInExpired: false,
    installingClaude: false,
    claudeDownload: null,
    claudeAuthBusy: false,
    claudeSigningIn: false,
    claudeSignInAddress: null,
    claudeError: null,
    model: "sonnet",
    mainAi: null,
    modelProfiles: { claude: {}, chatgpt: {} },
    aiExplicit: false,
    gptModels: [],
    effort: null,
    account: null,
    accountBusy: false,
    accountError: null,
    accountSignInUrl: null,
    syncDecision: null,
    learningSync: { busy: false, lastSyncedAt: null, error: false, refused: false, setAside: [] },
    orbContent: { syncing: false, counts: null },
    locale: "ja",
    persona: "clio",
    personaPicked: false,
    theme: "light",
    sidebarWidth: sidebarDefaultWidth,
    telemetry: true,
    announcements: [],
    announcementsRead: [],
    appUpdate: {
      mode: "none",
      version: null,
      checking: false,
      available: null,
      installing: false,
      progress: null,
      installed: false,
      error: null,
      lastCheckedAt: null,
    },
    introducedVersion: null,
    whatsNewVersion: null,
    codexReady: null,
    codexInfo: null,
    installingCodex: false,
    codexDownload: null,
    codexAuth: { loggedIn: false, email: null },
    codexSignInExpired: false,
    codexAuthBusy: false,
    codexSigningIn: false,
    codexSignInAddress: null,
    codexUsage: null,
    codexError: null,
    initializing: true,
    setupError: null,
  };
}
