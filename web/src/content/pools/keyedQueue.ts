// One chain per key for the page's lifetime: read-modify-write cycles of one pool never interleave.
const chains = new Map<string, Promise<unknown>>();

/** Runs the task once the task last queued under the same key has settled; a failure reaches only its caller. */
export function runExclusive<T>(key: string, task: () => Promise<T>): Promise<T> {
  const previous = chains.get(key) ?? Promise.resolve();
  const run = previous.then(task, task);
  chains.set(
    key,
    run.catch(() => undefined),
  );
  return run;
}

export const poolKey = (examId: string, part: number) => `pool:${examId}:${part}`;
