import { dataFiles } from "../../record/files";
import { appStore } from "../store/appStore";
import { preferencesOf } from "./preferences";
import { createPreferencesFile } from "./preferencesFile";

export const appPreferencesFile = createPreferencesFile(dataFiles);

/**
 * Every operation that changes a persisted key calls this right after its store update, so the file
 * always receives the whole persisted state of that moment. Never rejects.
 */
export function saveAppPreferences(): Promise<void> {
  return appPreferencesFile.save(preferencesOf(appStore.get()));
}
