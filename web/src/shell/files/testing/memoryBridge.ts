/**
 * An in-memory stand-in for the shell's file commands, answering as the commands do
 * (plain error texts, a missing folder lists as empty, the append newline guard). A path
 * in `unreadable` stands for a file that is not valid UTF-8: the strict read refuses it,
 * while the lenient read and the copy give what is stored, the text as decoded with U+FFFD.
 * A path in `denied` cannot be opened at all (a permission or I/O failure): every read and
 * copy of it fails.
 */
export function createMemoryBridge(initial: Record<string, string> = {}) {
  const files = new Map(Object.entries(initial));
  const unreadable = new Set<string>();
  const denied = new Set<string>();
  const calls: Array<{ command: string; args: Record<string, unknown> }> = [];

  function invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
    calls.push({ command, args });
    const path = String(args.path);
    const opening = { quill_fs_read_text: "read", quill_fs_read_text_lenient: "read", quill_fs_copy_file: "copy" };
    if (denied.has(path) && command in opening) {
      const operation = opening[command as keyof typeof opening];
      return Promise.reject(`${operation} failed for ${path}: Permission denied (os error 13)`);
    }
    switch (command) {
      case "quill_fs_read_texts": {
        // As the command does: every file read strictly, the first failure rejects the call,
        // the texts joined with U+001E.
        const texts: string[] = [];
        for (const each of args.paths as string[]) {
          if (denied.has(each)) return Promise.reject(`read failed for ${each}: Permission denied (os error 13)`);
          if (unreadable.has(each))
            return Promise.reject(`read failed for ${each}: stream did not contain valid UTF-8`);
          if (!files.has(each))
            return Promise.reject(`read failed for ${each}: No such file or directory (os error 2)`);
          texts.push(files.get(each)!);
        }
        return Promise.resolve(texts.join("\u001e"));
      }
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
      case "quill_fs_read_text_lenient":
        if (!files.has(path)) return Promise.reject(`read failed for ${path}: No such file or directory (os error 2)`);
        return Promise.resolve(files.get(path));
      case "quill_fs_copy_file": {
        const target = String(args.target);
        if (!files.has(path)) return Promise.reject(`copy failed for ${path}: No such file or directory (os error 2)`);
        files.set(target, files.get(path)!);
        if (unreadable.has(path)) unreadable.add(target);
        return Promise.resolve(null);
      }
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

  return { files, unreadable, denied, calls, invoke };
}

/** Installs the bridge as the window's command mock; returns the function that removes it. */
export function installMemoryBridge(bridge: ReturnType<typeof createMemoryBridge>): () => void {
  const target = window as unknown as { __quillBridgeMock?: unknown };
  target.__quillBridgeMock = bridge.invoke;
  return () => {
    delete target.__quillBridgeMock;
  };
}
