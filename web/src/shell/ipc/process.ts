// The shell's process plug-in. Load lazily; use inside the shell.
import { shellInternals } from "./internals";

/** Starts the application afresh (after an update); rejects when that failed. */
export async function restart(): Promise<void> {
  await shellInternals().invoke("plugin:process|restart");
}
