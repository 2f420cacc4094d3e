/**
 * Built-in audio is public storage of the cloud backend. The host is a build setting
 * (`VITE_CLOUD_BACKEND_URL`), so tests and development can point it at a local server
 * filled by `make audio`; the object paths belong to the content and never change.
 */
const DEFAULT_CLOUD_BACKEND_URL = "https://quillmere-vale.supabase.co";

const STORAGE_PREFIX = "/storage/v1/object/public/content-images/";

export type AudioKind = "question" | "shadowing" | "speaking";

const FOLDER: Record<AudioKind, string> = {
  question: "audio/",
  shadowing: "audio/shadowing/",
  speaking: "audio/speaking/",
};

export function audioObjectPath(kind: AudioKind, id: string): string {
  return `${FOLDER[kind]}${id}.mp3`;
}

export function cloudBackendUrl(): string {
  const configured = import.meta.env.VITE_CLOUD_BACKEND_URL as string | undefined;
  return (configured || DEFAULT_CLOUD_BACKEND_URL).replace(/\/+$/, "");
}

export function storageAudioUrl(objectPath: string, host: string = cloudBackendUrl()): string {
  return `${host}${STORAGE_PREFIX}${objectPath}`;
}
