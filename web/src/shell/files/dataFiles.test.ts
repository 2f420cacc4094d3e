import { describe, expect, it } from "vitest";
import { createDataFiles } from "./dataFiles";

// A shell whose batched reads answer each file's own name, the later batches first.
function shellAnswering(texts: (path: string) => string) {
  const calls: string[][] = [];
  const invoke = async (_command: string, args?: Record<string, unknown>) => {
    const paths = (args as { paths: string[] }).paths;
    calls.push(paths);
    await new Promise((resolve) => setTimeout(resolve, 100 - calls.length * 10));
    return paths.map(texts).join("\u001e");
  };
  return { files: createDataFiles(invoke), calls };
}

describe("reading many files at once", () => {
  it("splits a long read into calls and answers every file in the order asked", async () => {
    const paths = Array.from({ length: 600 }, (_, n) => `.quill/audit/${n}.jsonl`);
    const { files, calls } = shellAnswering((path) => `text of ${path}`);
    expect(await files.readTexts(paths)).toEqual(paths.map((path) => `text of ${path}`));
    expect(calls.length).toBeGreaterThan(1);
    expect(calls.flat()).toEqual(paths);
  });

  it("rejects when a file holds the separator, and reads nothing for no files", async () => {
    const { files, calls } = shellAnswering((path) => (path.endsWith("7.jsonl") ? "a\u001eb" : "ok"));
    await expect(files.readTexts(["a/1.jsonl", "a/7.jsonl"])).rejects.toBe("read_texts: a file holds U+001E");
    calls.length = 0;
    expect(await files.readTexts([])).toEqual([]);
    expect(calls).toEqual([]);
  });
});
