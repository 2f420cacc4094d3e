/**
 * Built-in audio is public storage of the cloud backend: the host, then the storage prefix,
 * then the object path that the record carries (`audio/<id>.mp3`, `audio/shadowing/<id>.mp3`,
 * `audio/speaking/<id>.mp3`). The host is a build setting (`VITE_CLOUD_BACKEND_URL`), so tests
 * and development can point it at a local server filled by `make audio`.
 */
const STORAGE_PREFIX = "/storage/v1/object/public/content-images/";

// Without the setting the address points nowhere, and the player reads the script aloud instead.
const PLACEHOLDER_CLOUD_BACKEND_URL = "https://quillmere-vale.invalid";

export function cloudBackendUrl(): string {
  const configured = import.meta.env.VITE_CLOUD_BACKEND_URL as string | undefined;
  return configured ? new URL(configured).origin : PLACEHOLDER_CLOUD_BACKEND_URL;
}

export function storageAudioUrl(objectPath: string, host: string = cloudBackendUrl()): string {
  return `${host}${STORAGE_PREFIX}${objectPath}`;
}
