import { withTimeLimit } from "./timeLimit";

/** A request that only ends when its signal aborts it. */
const neverAnswers = (_input: string, init?: RequestInit) =>
  new Promise<Response>((_resolve, reject) =>
    init?.signal?.addEventListener("abort", () => reject(init.signal?.reason)),
  );

describe("a fetch with a time limit", () => {
  afterEach(() => vi.useRealTimers());

  it("gives a request up when the limit passes, and a caller's own signal still aborts it sooner", async () => {
    vi.useFakeTimers();
    const limited = withTimeLimit(neverAnswers, 15_000);

    const slow = limited("https://backend.test/a");
    const outcome = expect(slow).rejects.toMatchObject({ name: "TimeoutError" });
    await vi.advanceTimersByTimeAsync(15_000);
    await outcome;

    const caller = new AbortController();
    const cancelled = limited("https://backend.test/b", { signal: caller.signal });
    caller.abort(new Error("left the screen"));
    await expect(cancelled).rejects.toThrow("left the screen");
  });
});
