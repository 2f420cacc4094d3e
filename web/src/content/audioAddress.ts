import { cloudBackendUrl } from "@/shell/startup/buildSettings";

/**
 * Built-in audio is public storage of the cloud backend: the host, then the storage prefix,
 * then the object path that the record carries (`audio/<id>.mp3`, `audio/shadowing/<id>.mp3`,
 * `audio/speaking/<id>.mp3`). The host is a build setting (`VITE_CLOUD_BACKEND_URL`), so tests
 * and development can point it at a local server filled by `make audio`; without the setting the
 * address points nowhere, and the player reads the script aloud instead.
 */
const STORAGE_PREFIX = "/storage/v1/object/public/content-images/";

export function storageAudioUrl(objectPath: string, host: string = cloudBackendUrl()): string {
  return `${host}${STORAGE_PREFIX}${objectPath}`;
}
