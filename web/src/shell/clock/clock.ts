/**
 * Every timer of the shell goes through here, so tests can drive time (fake timers replace both the
 * timer functions and the wall clock this reads).
 */
export interface Clock {
  now(): number;
  after(ms: number, run: () => void): void;
  every(ms: number, run: () => void): void;
  sleep(ms: number): Promise<void>;
}

export const clock: Clock = {
  now: () => Date.now(),
  after: (ms, run) => void globalThis.setTimeout(run, ms),
  every: (ms, run) => void globalThis.setInterval(run, ms),
  sleep: (ms) => new Promise((resolve) => globalThis.setTimeout(resolve, ms)),
};
