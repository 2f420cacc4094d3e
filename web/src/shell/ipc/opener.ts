// The shell's opener plug-in. Load lazily; use inside the shell.
import { shellInternals } from "./internals";

/** Opens an http, https, mailto or tel address with the system's default handler. */
export async function openUrl(url: string): Promise<void> {
  await shellInternals().invoke("plugin:opener|open_url", { url });
}

/** Shows the folder that holds the file at `path` (an absolute path) in the file manager. */
export async function revealItemInDir(path: string): Promise<void> {
  await shellInternals().invoke("plugin:opener|reveal_item_in_dir", { paths: [path] });
}
