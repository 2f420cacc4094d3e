// The sign-in client: Google sign-in through the cloud backend in the learner's own browser, with
// the redirect received by the shell's loopback listener, and the only source of the backend's
// access token for the other parts of the page.
import type { AccountUser } from "@/shell/store/appState";
import { failureText } from "@/shell/ipc/bridge";
import { accountUserOf, type BackendUser } from "./accountUser";

export interface SignInOptions {
  /** Receives the sign-in address before the browser is opened. */
  onUrl?: (url: string) => void;
}

export interface SignInClient {
  currentUser(): Promise<AccountUser | null>;
  signInWithGoogle(options?: SignInOptions): Promise<AccountUser>;
  signOut(): Promise<void>;
  cancelSignIn(): Promise<void>;
  getAccessToken(): Promise<string | null>;
}

interface AuthSession {
  access_token: string;
  user: BackendUser;
}

interface AuthFailure {
  message: string;
}

/** What the flow uses of the cloud backend's auth client. */
export interface AuthClient {
  getSession(): Promise<{ data: { session: AuthSession | null } }>;
  signInWithOAuth(credentials: {
    provider: "google";
    options: { redirectTo: string; skipBrowserRedirect: boolean };
  }): Promise<{ data: { url?: string | null } | null; error: AuthFailure | null }>;
  exchangeCodeForSession(
    code: string,
  ): Promise<{ data: { session: AuthSession | null } | null; error: AuthFailure | null }>;
  signOut(): Promise<unknown>;
}

export interface BrowserSignInParts {
  auth: AuthClient;
  port: number;
  /** Waits on 127.0.0.1:`port` for the redirect; resolves with its request target. */
  waitForCallback(port: number): Promise<string>;
  cancelWait(): Promise<void>;
  openUrl(url: string): Promise<void>;
  /** A pause of `ms`, the grace in which a listener that cannot start reports it. */
  delay(ms: number): Promise<void>;
}

export const listenerGraceMs = 200;

export function redirectAddress(port: number): string {
  return `http://127.0.0.1:${port}/auth/callback`;
}

const fail = (message: string): never => {
  throw new Error(message);
};

export function browserSignInClient(parts: BrowserSignInParts): SignInClient {
  const { auth } = parts;
  const currentSession = async () => (await auth.getSession()).data.session;

  async function signInWithGoogle(options: SignInOptions = {}): Promise<AccountUser> {
    // The listener starts first, so the redirect can never arrive before anyone waits for it.
    const wait = parts.waitForCallback(parts.port).then(
      (target) => ({ ok: true as const, target }),
      (failure: unknown) => ({ ok: false as const, message: failureText(failure) }),
    );
    const early = await Promise.race([wait, parts.delay(listenerGraceMs).then(() => null)]);
    if (early && !early.ok) fail(early.message);

    try {
      const { data, error } = await auth.signInWithOAuth({
        provider: "google",
        options: { redirectTo: redirectAddress(parts.port), skipBrowserRedirect: true },
      });
      const url = data?.url;
      if (error || !url) fail(`サインインを開始できませんでした: ${error?.message || "URL がありません"}`);
      options.onUrl?.(url as string);
      await parts.openUrl(url as string);
    } catch (failure) {
      // Nothing will reach the listener now: free its port at once rather than after its time-out.
      await parts.cancelWait().catch(() => {});
      throw failure;
    }

    const outcome = await wait;
    if (!outcome.ok) fail(outcome.message);
    const query = new URL((outcome as { target: string }).target, "http://127.0.0.1").searchParams;
    const refusal = query.get("error_description") ?? query.get("error");
    if (refusal !== null) fail(`サインインに失敗しました: ${refusal}`);
    const code = query.get("code");
    if (code === null) fail("サインインの応答に code がありません");

    const exchanged = await auth.exchangeCodeForSession(code as string);
    const session = exchanged.data?.session;
    if (exchanged.error || !session) {
      fail(`サインインを完了できませんでした: ${exchanged.error?.message || "session がありません"}`);
    }
    return accountUserOf((session as AuthSession).user);
  }

  return {
    async currentUser() {
      const session = await currentSession();
      return session ? accountUserOf(session.user) : null;
    },
    signInWithGoogle,
    async signOut() {
      await auth.signOut();
    },
    cancelSignIn: () => parts.cancelWait(),
    async getAccessToken() {
      return (await currentSession())?.access_token ?? null;
    },
  };
}

const mockUser: AccountUser = {
  id: "mock-user",
  email: "mock.user@example.com",
  provider: "google",
  name: "Mock User",
  avatarUrl: null,
};

/** The client of a plain browser (development outside the shell): a fixed test user, no token. */
export function localTestSignInClient(): SignInClient {
  let user: AccountUser | null = null;
  return {
    currentUser: async () => user,
    async signInWithGoogle() {
      user = mockUser;
      return user;
    },
    async signOut() {
      user = null;
    },
    cancelSignIn: async () => {},
    getAccessToken: async () => null,
  };
}
