/**
 * An in-memory stand-in for the shell's five file commands, answering as the commands do
 * (plain error texts, a missing folder lists as empty, the append newline guard).
 */
export function createMemoryBridge(initial: Record<string, string> = {}) {
  const files = new Map(Object.entries(initial));
  const unreadable = new Set<string>();
  const calls: Array<{ command: string; args: Record<string, unknown> }> = [];

  function invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
    calls.push({ command, args });
    const path = String(args.path);
    switch (command) {
      case "quill_fs_list_dir": {
        const prefix = `${path}/`;
        const names = [...files.keys()]
          .filter((name) => name.startsWith(prefix))
          .map((name) => name.slice(prefix.length).split("/")[0]);
        return Promise.resolve([...new Set(names)]);
      }
      case "quill_fs_read_text":
        if (unreadable.has(path)) return Promise.reject(`read failed for ${path}: stream did not contain valid UTF-8`);
        if (!files.has(path)) return Promise.reject(`read failed for ${path}: No such file or directory (os error 2)`);
        return Promise.resolve(files.get(path));
      case "quill_fs_append_text": {
        const existing = files.get(path) ?? "";
        let content = String(args.content);
        if (content.endsWith("\n") && !content.startsWith("\n") && existing !== "" && !existing.endsWith("\n")) {
          content = `\n${content}`;
        }
        files.set(path, existing + content);
        return Promise.resolve(null);
      }
      case "quill_fs_write_text":
        files.set(path, String(args.content));
        return Promise.resolve(null);
      case "quill_fs_exists":
        return Promise.resolve(files.has(path));
      default:
        return Promise.reject(`unknown command: ${command}`);
    }
  }

  return { files, unreadable, calls, invoke };
}

/** Installs the bridge as the window's command mock; returns the function that removes it. */
export function installMemoryBridge(bridge: ReturnType<typeof createMemoryBridge>): () => void {
  const target = window as unknown as { __quillBridgeMock?: unknown };
  target.__quillBridgeMock = bridge.invoke;
  return () => {
    delete target.__quillBridgeMock;
  };
}
