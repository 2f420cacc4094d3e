// The outside services' addresses are settings of the build, never written into the code. A
// browser test may replace them before the page's scripts run (`__quillServiceSettings`), since
// its stand-ins listen on ports chosen at run time.

export interface ServiceSettings {
  webServiceOrigin?: string;
  cloudBackendUrl?: string;
  cloudBackendKey?: string;
  /** The loopback port of the sign-in redirect. */
  signInPort?: number;
}

declare global {
  interface Window {
    __quillServiceSettings?: ServiceSettings;
  }
}

// Without a setting an address points nowhere, so nothing reaches a guessed host.
const placeholderOrigin = "https://quillmere-vale.invalid";
const loopbackHosts = new Set(["127.0.0.1", "localhost", "[::1]"]);
const defaultSignInPort = 53917;

function testSettings(): ServiceSettings {
  return (typeof window === "undefined" ? undefined : window.__quillServiceSettings) ?? {};
}

/** An https origin, or a plain http one on this machine (the local stand-ins); anything else is refused. */
function serviceOrigin(configured: string, what: string): string {
  const url = new URL(configured);
  if (url.protocol === "https:" || (url.protocol === "http:" && loopbackHosts.has(url.hostname))) return url.origin;
  throw new Error(`${what} must be https: ${configured}`);
}

/** The maker's web service: an https origin fixed when the page is built (VITE_WEB_SERVICE_ORIGIN). */
export function webServiceOrigin(configured: string | undefined): string {
  if (configured === undefined || configured === "") return placeholderOrigin;
  return serviceOrigin(configured, "web service origin");
}

export const webServiceBaseUrl = webServiceOrigin(
  testSettings().webServiceOrigin ?? (import.meta.env.VITE_WEB_SERVICE_ORIGIN as string | undefined),
);

/** Whether the build names the web service at all; without it nothing is ever downloaded. */
export const webServiceConfigured = webServiceBaseUrl !== placeholderOrigin;

export interface CloudBackendSettings {
  url: string;
  publishableKey: string;
}

/**
 * The cloud backend's origin and publishable key (VITE_CLOUD_BACKEND_URL, VITE_CLOUD_BACKEND_KEY), or
 * null when the build has neither: sign-in and sync are then unavailable.
 */
export function cloudBackendSettings(): CloudBackendSettings | null {
  const overrides = testSettings();
  const url = overrides.cloudBackendUrl ?? (import.meta.env.VITE_CLOUD_BACKEND_URL as string | undefined);
  const publishableKey = overrides.cloudBackendKey ?? (import.meta.env.VITE_CLOUD_BACKEND_KEY as string | undefined);
  if (!url || !publishableKey) return null;
  return { url: serviceOrigin(url, "cloud backend URL"), publishableKey };
}

/** The cloud backend's origin, fixed when the page is built (VITE_CLOUD_BACKEND_URL). */
export function cloudBackendUrl(): string {
  const configured = testSettings().cloudBackendUrl ?? (import.meta.env.VITE_CLOUD_BACKEND_URL as string | undefined);
  return configured ? serviceOrigin(configured, "cloud backend URL") : placeholderOrigin;
}

/** The port on 127.0.0.1 that receives the sign-in redirect. */
export function signInPort(): number {
  return testSettings().signInPort ?? defaultSignInPort;
}
