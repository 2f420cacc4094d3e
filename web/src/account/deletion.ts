// Account deletion through the maker's web service: it deletes the account and its data on the
// cloud backend; the study record on this computer stays.
import { bearerHeaders, DeletionRefusal, webServicePaths } from "@/shell/services/webService";

export type DeletionResult = { kind: "deleted" } | { kind: "admin_account" } | { kind: "failed"; message: string };

declare global {
  interface Window {
    __quillAccountDeleteMock?: () => DeletionResult | Promise<DeletionResult>;
  }
}

export interface DeletionParts {
  baseUrl: string;
  getAccessToken(): Promise<string | null>;
  fetch: typeof fetch;
}

// An unreadable body counts as empty.
async function errorField(answer: Response): Promise<unknown> {
  try {
    return DeletionRefusal.parse(JSON.parse(await answer.text())).error;
  } catch {
    return undefined;
  }
}

export async function requestAccountDeletion(parts: DeletionParts): Promise<DeletionResult> {
  const mock = typeof window === "undefined" ? undefined : window.__quillAccountDeleteMock;
  if (mock) return mock();
  const token = await parts.getAccessToken();
  if (!token) return { kind: "failed", message: "not signed in" };
  let answer: Response;
  try {
    answer = await parts.fetch(`${parts.baseUrl}${webServicePaths.accountDelete}`, {
      method: "POST",
      headers: { ...bearerHeaders(token), Accept: "application/json" },
    });
  } catch (failure) {
    return { kind: "failed", message: failure instanceof Error ? failure.message : String(failure) };
  }
  if (answer.ok) return { kind: "deleted" };
  const error = await errorField(answer);
  if (answer.status === 403 && error === "admin_account") return { kind: "admin_account" };
  return { kind: "failed", message: `${answer.status} ${typeof error === "string" ? error : ""}`.trim() };
}
