import { translate } from "@/i18n/translate";
import type { AccountUser } from "@/shell/store/appState";

/** A user as the cloud backend's auth client gives it. */
export interface BackendUser {
  id: string;
  email?: string | null;
  app_metadata?: Record<string, unknown>;
  user_metadata?: Record<string, unknown>;
}

// The first of the fields that holds text with something besides blanks, trimmed.
function firstText(fields: Record<string, unknown> | undefined, keys: string[]): string | null {
  for (const key of keys) {
    const value = fields?.[key];
    if (typeof value === "string" && value.trim() !== "") return value.trim();
  }
  return null;
}

export function accountUserOf(user: BackendUser): AccountUser {
  const provider = user.app_metadata?.provider;
  return {
    id: user.id,
    email: user.email ?? null,
    provider: typeof provider === "string" && provider !== "" ? provider : "google",
    name: firstText(user.user_metadata, ["full_name", "name"]),
    avatarUrl: firstText(user.user_metadata, ["avatar_url", "picture"]),
  };
}

/** What the account menu shows of the signed-in user. */
export function footerUserOf(user: AccountUser): { name: string; email: string; avatarUrl: string | null } {
  const localPart = user.email?.split("@")[0] || null;
  return {
    name: user.name ?? localPart ?? translate("アカウント"),
    email: user.email ?? user.name ?? translate("サインイン中"),
    avatarUrl: user.avatarUrl,
  };
}
