// What's new after an update: the first start records its version silently; a later start on a newer
// version with a note shows that note once, until the learner closes it.
import type { Preferences } from "@/shell/preferences/preferences";

export type WhatsNewDecision =
  { kind: "firstRun"; introducedVersion: string } | { kind: "show"; version: string } | { kind: "nothing" };

/**
 * `stored` is the preferences record as loaded; `noteVersions` the versions that have a Japanese note.
 * A file without `introducedVersion` still counts as an earlier start, so its learner sees the note.
 */
export function decideWhatsNew(
  stored: Preferences,
  runningVersion: string,
  noteVersions: ReadonlySet<string>,
): WhatsNewDecision {
  if (runningVersion === "") return { kind: "nothing" };
  const introduced = stored.introducedVersion;
  if (introduced === undefined && Object.keys(stored).length === 0)
    return { kind: "firstRun", introducedVersion: runningVersion };
  if (runningVersion !== introduced && noteVersions.has(runningVersion))
    return { kind: "show", version: runningVersion };
  return { kind: "nothing" };
}
