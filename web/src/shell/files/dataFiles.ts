import type { Invoke } from "@/shell/ipc/bridge";

/** Page-side client of the five file commands; paths are relative to the data root. */
export interface DataFiles {
  readText(path: string): Promise<string>;
  /**
   * Several whole UTF-8 files in one round trip, in the order asked; the first that fails rejects
   * the call, and so does a file holding U+001E, the character between files in the answer.
   */
  readTexts(paths: readonly string[]): Promise<string[]>;
  /** The whole file with every byte that is not valid UTF-8 turned into U+FFFD; other read failures reject. */
  readTextLenient(path: string): Promise<string>;
  writeText(path: string, content: string, options?: { executable?: boolean }): Promise<void>;
  appendText(path: string, content: string): Promise<void>;
  exists(path: string): Promise<boolean>;
  list(path: string): Promise<string[]>;
  /** Copies the file's bytes exactly, replacing `target`. */
  copy(path: string, target: string): Promise<void>;
}

// A long read goes as up to this many calls at once, none of fewer files than the least.
const READ_BATCHES = 8;
const LEAST_BATCH_FILES = 64;

/** One text with U+001E between files, which no JSON line holds: it reaches the page without escaping. */
async function readBatch(invoke: Invoke, paths: readonly string[]): Promise<string[]> {
  const texts = ((await invoke("quill_fs_read_texts", { paths })) as string).split("\u001e");
  if (texts.length !== paths.length) throw "read_texts: a file holds U+001E";
  return texts;
}

/**
 * Catches nothing and adds nothing: a failing command rejects with the bridge's own
 * rejection (the plain command error text), and callers decide what a failure means.
 */
export function createDataFiles(invoke: Invoke): DataFiles {
  return {
    readText: (path) => invoke("quill_fs_read_text", { path }) as Promise<string>,
    readTexts: async (paths) => {
      // A few calls at once: the shell reads the files of one while the page takes in another.
      const batchSize = Math.max(LEAST_BATCH_FILES, Math.ceil(paths.length / READ_BATCHES));
      const batches: string[][] = [];
      for (let start = 0; start < paths.length; start += batchSize) batches.push(paths.slice(start, start + batchSize));
      const texts = await Promise.all(batches.map((batch) => readBatch(invoke, batch)));
      return texts.flat();
    },
    readTextLenient: (path) => invoke("quill_fs_read_text_lenient", { path }) as Promise<string>,
    writeText: async (path, content, options) => {
      await invoke("quill_fs_write_text", { path, content, executable: options?.executable ?? false });
    },
    appendText: async (path, content) => {
      await invoke("quill_fs_append_text", { path, content });
    },
    exists: (path) => invoke("quill_fs_exists", { path }) as Promise<boolean>,
    list: (path) => invoke("quill_fs_list_dir", { path }) as Promise<string[]>,
    copy: async (path, target) => {
      await invoke("quill_fs_copy_file", { path, target });
    },
  };
}
