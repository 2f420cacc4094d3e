// Account deletion through the maker's web service: it deletes the account and its data on the
// cloud backend; the study record on this computer stays.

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

async function errorField(answer: Response): Promise<unknown> {
  try {
    const body: unknown = JSON.parse(await answer.text());
    return body !== null && typeof body === "object" ? (body as Record<string, unknown>).error : undefined;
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
    answer = await parts.fetch(`${parts.baseUrl}/api/account/delete`, {
      method: "POST",
      headers: { Authorization: `Bearer ${token}`, Accept: "application/json" },
    });
  } catch (failure) {
    return { kind: "failed", message: failure instanceof Error ? failure.message : String(failure) };
  }
  if (answer.ok) return { kind: "deleted" };
  const error = await errorField(answer);
  if (answer.status === 403 && error === "admin_account") return { kind: "admin_account" };
  return { kind: "failed", message: `${answer.status} ${typeof error === "string" ? error : ""}`.trim() };
}
