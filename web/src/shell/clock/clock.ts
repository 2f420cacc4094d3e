/**
 * Every timer of the shell goes through here, so tests can drive time (fake timers replace both the
 * timer functions and the wall clock this reads). `after` and `every` return their cancel function.
 */
export interface Clock {
  now(): number;
  after(ms: number, run: () => void): () => void;
  every(ms: number, run: () => void): () => void;
  sleep(ms: number): Promise<void>;
}

export const clock: Clock = {
  now: () => Date.now(),
  after(ms, run) {
    const id = globalThis.setTimeout(run, ms);
    return () => globalThis.clearTimeout(id);
  },
  every(ms, run) {
    const id = globalThis.setInterval(run, ms);
    return () => globalThis.clearInterval(id);
  },
  sleep: (ms) => new Promise((resolve) => globalThis.setTimeout(resolve, ms)),
};
