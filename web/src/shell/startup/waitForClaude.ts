import type { Clock } from "@/shell/clock/clock";

export const installGraceMs = 3_000;
export const presencePollMs = 500;

/** What the wait needs of the Claude Code tool client. */
export interface ClaudeInstall {
  /** Reads presence and whether an install runs (here or in the background upkeep), updating the store. */
  readState(): Promise<{ present: boolean; installing: boolean }>;
  /** Starts an install; `busy` when one of this page or of the background upkeep already runs. */
  install(): Promise<"ok" | "failed" | "busy">;
  /** Whether the background upkeep reported a failed Claude Code install since the last `forgetUpkeepFailure`. */
  upkeepInstallFailed(): boolean;
  forgetUpkeepFailure(): void;
}

/**
 * Waits until Claude Code is present or cannot be installed. The background upkeep usually installs it
 * right after start, so the page only starts an install itself once the grace has passed with none
 * running; a retry by the learner skips the grace.
 *
 * An install seen running is waited for only while it runs: the native install gives up on a download
 * that stops moving (its idle time-out) and on one that takes too long, so when it has ended and the
 * tool is still absent the wait ends too, and the learner gets the setup error with its retry instead of
 * a second install behind the first one or a wait on nothing.
 */
export async function waitForClaude(claude: ClaudeInstall, retry: boolean, clock: Clock): Promise<boolean> {
  claude.forgetUpkeepFailure();
  const deadline = clock.now() + (retry ? 0 : installGraceMs);
  let seenInstalling = false;
  for (;;) {
    const { present, installing } = await claude.readState();
    if (present) return true;
    if (claude.upkeepInstallFailed()) return false;
    if (installing) seenInstalling = true;
    else if (seenInstalling) return false;
    else if (clock.now() >= deadline) {
      const answer = await claude.install();
      if (answer !== "busy") return (await claude.readState()).present;
      seenInstalling = true;
    }
    await clock.sleep(presencePollMs);
  }
}
