import { accountUserOf, footerUserOf } from "./accountUser";
import { browserSignInClient, type AuthClient, type BrowserSignInParts } from "./signInClient";

const backendUser = {
  id: "u1",
  email: "ann@example.com",
  app_metadata: { provider: "google" },
  user_metadata: { full_name: "  Ann Lee ", avatar_url: "https://pics.example/a.png" },
};

interface Harness {
  parts: BrowserSignInParts;
  auth: { [K in keyof AuthClient]: ReturnType<typeof vi.fn> };
  callback: { resolve(target: string): void; reject(message: string): void };
}

function harness(): Harness {
  let settle!: Harness["callback"];
  const waiting = new Promise<string>((resolve, reject) => {
    settle = { resolve, reject: (message) => reject(message) };
  });
  const auth = {
    getSession: vi.fn(async () => ({ data: { session: null } })),
    signInWithOAuth: vi.fn(async () => ({
      data: { url: "https://backend.example/auth/v1/authorize?x=1" },
      error: null,
    })),
    exchangeCodeForSession: vi.fn(async () => ({
      data: { session: { access_token: "t", user: backendUser } },
      error: null,
    })),
    signOut: vi.fn(async () => ({ error: null })),
  };
  const parts: BrowserSignInParts = {
    auth: auth as unknown as AuthClient,
    port: 53917,
    waitForCallback: vi.fn(() => waiting),
    cancelWait: vi.fn(async () => {}),
    openUrl: vi.fn(async () => {}),
    delay: () => Promise.resolve(),
  };
  return { parts, auth, callback: settle };
}

test("the flow opens the sign-in address, waits for the redirect and exchanges its code", async () => {
  const { parts, auth, callback } = harness();
  const onUrl = vi.fn();
  const signingIn = browserSignInClient(parts).signInWithGoogle({ onUrl });
  await vi.waitFor(() => expect(parts.openUrl).toHaveBeenCalled());
  expect(parts.waitForCallback).toHaveBeenCalledWith(53917);
  expect(auth.signInWithOAuth).toHaveBeenCalledWith({
    provider: "google",
    options: { redirectTo: "http://127.0.0.1:53917/auth/callback", skipBrowserRedirect: true },
  });
  expect(onUrl).toHaveBeenCalledWith("https://backend.example/auth/v1/authorize?x=1");

  callback.resolve("/auth/callback?code=abc%2B1");
  expect(await signingIn).toEqual({
    id: "u1",
    email: "ann@example.com",
    provider: "google",
    name: "Ann Lee",
    avatarUrl: "https://pics.example/a.png",
  });
  expect(auth.exchangeCodeForSession).toHaveBeenCalledWith("abc+1");
  expect(parts.cancelWait).not.toHaveBeenCalled();
});

test.each([
  ["/auth/callback?error=access_denied&error_description=User+denied", "サインインに失敗しました: User denied"],
  ["/auth/callback?error=server_error", "サインインに失敗しました: server_error"],
  ["/auth/callback?state=1", "サインインの応答に code がありません"],
])("the redirect %s fails with %j", async (target, message) => {
  const { parts, auth, callback } = harness();
  callback.resolve(target);
  await expect(browserSignInClient(parts).signInWithGoogle()).rejects.toThrow(message);
  expect(auth.exchangeCodeForSession).not.toHaveBeenCalled();
});

test("a refused exchange fails with the client's message", async () => {
  const { parts, auth, callback } = harness();
  auth.exchangeCodeForSession.mockResolvedValue({ data: { session: null }, error: { message: "bad verifier" } });
  callback.resolve("/auth/callback?code=c");
  await expect(browserSignInClient(parts).signInWithGoogle()).rejects.toThrow(
    "サインインを完了できませんでした: bad verifier",
  );
});

test("a listener that fails within the grace ends the sign-in with its message before any address is asked for", async () => {
  const { parts, auth, callback } = harness();
  callback.reject("サインインの待ち受けを開始できませんでした (port 53917): Address already in use");
  await expect(browserSignInClient(parts).signInWithGoogle()).rejects.toThrow(/Address already in use/);
  expect(auth.signInWithOAuth).not.toHaveBeenCalled();
});

test.each([
  ["no address", { data: { url: null }, error: null }, "サインインを開始できませんでした: URL がありません"],
  [
    "an error",
    { data: null, error: { message: "provider disabled" } },
    "サインインを開始できませんでした: provider disabled",
  ],
])("a start that gives %s cancels the waiting listener at once", async (_, answer, message) => {
  const { parts, auth } = harness();
  auth.signInWithOAuth.mockResolvedValue(answer);
  await expect(browserSignInClient(parts).signInWithGoogle()).rejects.toThrow(message);
  expect(parts.cancelWait).toHaveBeenCalledTimes(1);
  expect(parts.openUrl).not.toHaveBeenCalled();
});

test("a browser that cannot be opened cancels the waiting listener too", async () => {
  const { parts } = harness();
  vi.mocked(parts.openUrl).mockRejectedValue(new Error("no opener"));
  await expect(browserSignInClient(parts).signInWithGoogle()).rejects.toThrow("no opener");
  expect(parts.cancelWait).toHaveBeenCalledTimes(1);
});

test("the current user and the access token come from the stored session", async () => {
  const { parts, auth } = harness();
  const client = browserSignInClient(parts);
  expect(await client.currentUser()).toBeNull();
  expect(await client.getAccessToken()).toBeNull();
  auth.getSession.mockResolvedValue({ data: { session: { access_token: "tok", user: backendUser } } });
  expect((await client.currentUser())?.id).toBe("u1");
  expect(await client.getAccessToken()).toBe("tok");
});

test.each([
  [
    { id: "a", app_metadata: {}, user_metadata: { name: " ", full_name: "", picture: "p.png" } },
    "google",
    null,
    "p.png",
  ],
  [
    { id: "a", email: null, app_metadata: { provider: "github" }, user_metadata: { name: "Kim" } },
    "github",
    "Kim",
    null,
  ],
])("accountUserOf(%j)", (user, provider, name, avatarUrl) => {
  expect(accountUserOf(user)).toMatchObject({ provider, name, avatarUrl });
});

test.each([
  [{ name: null, email: "pat.kim@example.com" }, "pat.kim", "pat.kim@example.com"],
  [{ name: "Pat", email: null }, "Pat", "Pat"],
  [{ name: null, email: null }, "アカウント", "サインイン中"],
])("the account menu shows %j as %s / %s", (fields, name, email) => {
  expect(footerUserOf({ id: "u", provider: "google", avatarUrl: null, ...fields })).toMatchObject({ name, email });
});
