// The page's one sign-in client: on the cloud backend's auth client inside the desktop application,
// a local test client in a plain browser, and none in a build without the backend's settings.
import { dataFiles } from "@/shell/files/files";
import { IpcBridge } from "@/shell/ipc/bridge";
import { requestTimeLimitMs } from "@/shell/services/cloudBackend";
import { withTimeLimit } from "@/shell/services/timeLimit";
import { cloudBackendSettings, signInPort, type CloudBackendSettings } from "@/shell/startup/buildSettings";
import { isDesktopRuntime } from "@/shell/startup/desktop";
import { openExternal } from "@/shell/startup/outsideLinks";
import { sessionFileStorage } from "./sessionFile";
import { browserSignInClient, localTestSignInClient, type AuthClient, type SignInClient } from "./signInClient";

// The backend's client library is loaded on first use, not with the page.
function lazyAuthClient(settings: CloudBackendSettings): AuthClient {
  const storage = sessionFileStorage(dataFiles);
  let auth: Promise<AuthClient> | undefined;
  const load = () =>
    (auth ??= import("@supabase/supabase-js").then(
      ({ createClient }) =>
        createClient(settings.url, settings.publishableKey, {
          auth: {
            flowType: "pkce",
            persistSession: true,
            autoRefreshToken: true,
            detectSessionInUrl: false,
            storage,
          },
          global: { fetch: withTimeLimit((input: RequestInfo | URL, init) => fetch(input, init), requestTimeLimitMs) },
        }).auth as unknown as AuthClient,
    ));
  return {
    getSession: async () => (await load()).getSession(),
    signInWithOAuth: async (credentials) => (await load()).signInWithOAuth(credentials),
    exchangeCodeForSession: async (code) => (await load()).exchangeCodeForSession(code),
    async signOut() {
      try {
        await (await load()).signOut();
      } finally {
        // The client keeps the session when the backend cannot be told; this computer forgets it all the same.
        await storage.clear();
      }
    },
  };
}

function makeClient(): SignInClient | null {
  if (!isDesktopRuntime()) return localTestSignInClient();
  const settings = cloudBackendSettings();
  if (!settings) return null;
  return browserSignInClient({
    auth: lazyAuthClient(settings),
    port: signInPort(),
    waitForCallback: (port) => IpcBridge.invoke<string>("quill_oauth_wait_callback", { port }),
    cancelWait: async () => {
      await IpcBridge.invoke("quill_oauth_cancel");
    },
    openUrl: openExternal,
    delay: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
  });
}

let client: SignInClient | null | undefined;

/** The sign-in client, or null when sign-in is unavailable in this build. */
export function pageSignInClient(): SignInClient | null {
  if (client === undefined) client = makeClient();
  return client;
}
