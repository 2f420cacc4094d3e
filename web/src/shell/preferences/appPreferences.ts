import { dataFiles } from "@/shell/files/files";
import { appStore } from "@/shell/store/appStore";
import { preferencesOf, type LoadedPreferences, type Preferences } from "./preferences";
import { createPreferencesFile } from "./preferencesFile";

const appPreferencesFile = createPreferencesFile(dataFiles);

/** The learner's preferences file as found; never rejects. */
export function loadPreferences(): Promise<LoadedPreferences> {
  return appPreferencesFile.load();
}

/** Writes the whole record; never rejects, and a failed save leaves the file as it was. */
export function savePreferences(record: Preferences): Promise<void> {
  return appPreferencesFile.save(record);
}

/**
 * Every operation that changes a persisted key calls this right after its store update, so the file
 * always receives the whole persisted state of that moment. Never rejects.
 */
export function saveAppPreferences(): Promise<void> {
  return savePreferences(preferencesOf(appStore.get()));
}
