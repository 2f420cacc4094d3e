// @vitest-environment jsdom
import { requestAccountDeletion, type DeletionParts } from "./deletion";

function parts(
  answer: Response | Error,
  token: string | null = "tok",
): DeletionParts & { fetch: ReturnType<typeof vi.fn> } {
  return {
    baseUrl: "https://service.example",
    getAccessToken: async () => token,
    fetch: vi.fn(async () => {
      if (answer instanceof Error) throw answer;
      return answer;
    }),
  };
}

afterEach(() => {
  delete window.__quillAccountDeleteMock;
});

test("a deletion is a bodiless POST with the token", async () => {
  const service = parts(new Response(null, { status: 204 }));
  expect(await requestAccountDeletion(service)).toEqual({ kind: "deleted" });
  expect(service.fetch).toHaveBeenCalledWith("https://service.example/api/account/delete", {
    method: "POST",
    headers: { Authorization: "Bearer tok", Accept: "application/json" },
  });
});

test.each([
  ["403 admin_account", new Response('{"error":"admin_account"}', { status: 403 }), { kind: "admin_account" }],
  [
    "403 otherwise",
    new Response('{"error":"forbidden"}', { status: 403 }),
    { kind: "failed", message: "403 forbidden" },
  ],
  ["403 without a body", new Response("", { status: 403 }), { kind: "failed", message: "403" }],
  ["500 with an error", new Response('{"error":"boom"}', { status: 500 }), { kind: "failed", message: "500 boom" }],
  ["502 with a number error", new Response('{"error":5}', { status: 502 }), { kind: "failed", message: "502" }],
  ["a network failure", new TypeError("fetch failed"), { kind: "failed", message: "fetch failed" }],
])("%s", async (_, answer, result) => {
  expect(await requestAccountDeletion(parts(answer))).toEqual(result);
});

test("without a token nothing is sent", async () => {
  const service = parts(new Response(null), null);
  expect(await requestAccountDeletion(service)).toEqual({ kind: "failed", message: "not signed in" });
  expect(service.fetch).not.toHaveBeenCalled();
});

test("the window test hook answers in place of the service", async () => {
  window.__quillAccountDeleteMock = () => ({ kind: "admin_account" });
  const service = parts(new Response(null));
  expect(await requestAccountDeletion(service)).toEqual({ kind: "admin_account" });
  expect(service.fetch).not.toHaveBeenCalled();
});
