// Without a setting an address points nowhere, so nothing reaches a guessed host.
const placeholderOrigin = "https://quillmere-vale.invalid";

/** The maker's web service: an https origin fixed when the page is built (VITE_WEB_SERVICE_ORIGIN). */
export function webServiceOrigin(configured: string | undefined): string {
  if (configured === undefined || configured === "") return placeholderOrigin;
  const url = new URL(configured);
  if (url.protocol !== "https:") throw new Error(`web service origin must be https: ${configured}`);
  return url.origin;
}

export const webServiceBaseUrl = webServiceOrigin(import.meta.env.VITE_WEB_SERVICE_ORIGIN);

/** The cloud backend's origin, fixed when the page is built (VITE_CLOUD_BACKEND_URL). */
export function cloudBackendUrl(): string {
  const configured = import.meta.env.VITE_CLOUD_BACKEND_URL as string | undefined;
  return configured ? new URL(configured).origin : placeholderOrigin;
}
