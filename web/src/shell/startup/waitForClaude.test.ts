import { clock } from "@/shell/clock/clock";
import { waitForClaude, type ClaudeInstall } from "./waitForClaude";

/** A Claude Code tool as the background upkeep leaves it: absent, maybe being installed, maybe failing. */
function claudeTool({ installing = false, installAnswer = "ok" as "ok" | "failed" | "busy" } = {}) {
  const tool = {
    present: false,
    installing,
    upkeepFailed: false,
    reads: 0,
    installsAt: [] as number[],
  };
  const port: ClaudeInstall = {
    readState: async () => {
      tool.reads += 1;
      return { present: tool.present, installing: tool.installing };
    },
    install: async () => {
      tool.installsAt.push(Date.now());
      if (installAnswer === "ok") tool.present = true;
      return installAnswer;
    },
    upkeepInstallFailed: () => tool.upkeepFailed,
    forgetUpkeepFailure: () => (tool.upkeepFailed = false),
  };
  return { tool, port };
}

beforeEach(() => {
  vi.useFakeTimers({ now: 1_000_000 });
});
afterEach(() => {
  vi.useRealTimers();
});

test("with the upkeep idle, the page installs once the grace has passed", async () => {
  const { tool, port } = claudeTool();
  const waiting = waitForClaude(port, false, clock);
  await vi.advanceTimersByTimeAsync(2_999);
  expect(tool.installsAt).toEqual([]);
  await vi.advanceTimersByTimeAsync(1);
  expect(tool.installsAt).toEqual([1_003_000]);
  await expect(waiting).resolves.toBe(true);
});

test("a retry installs at once", async () => {
  const { tool, port } = claudeTool();
  await expect(waitForClaude(port, true, clock)).resolves.toBe(true);
  expect(tool.installsAt).toEqual([1_000_000]);
});

test("while the upkeep installs, the page only polls every 500 ms until the tool is present", async () => {
  const { tool, port } = claudeTool({ installing: true });
  const waiting = waitForClaude(port, false, clock);
  await vi.advanceTimersByTimeAsync(5_000);
  expect(tool.reads).toBe(11);
  tool.present = true;
  await vi.advanceTimersByTimeAsync(500);
  await expect(waiting).resolves.toBe(true);
  expect(tool.installsAt).toEqual([]);
});

test("a failed install reported by the upkeep ends the wait without a second install", async () => {
  const { tool, port } = claudeTool({ installing: true });
  tool.upkeepFailed = true; // an old report from before the wait is forgotten
  const waiting = waitForClaude(port, false, clock);
  await vi.advanceTimersByTimeAsync(1_000);
  tool.installing = false;
  tool.upkeepFailed = true;
  await vi.advanceTimersByTimeAsync(500);
  await expect(waiting).resolves.toBe(false);
  expect(tool.installsAt).toEqual([]);
});

test("an install that answers busy is waited for while it runs", async () => {
  const { tool, port } = claudeTool({ installAnswer: "busy" });
  const waiting = waitForClaude(port, true, clock);
  await vi.advanceTimersByTimeAsync(0);
  tool.installing = true;
  // A slow download that still moves: the native install has not given up, so neither does the page.
  await vi.advanceTimersByTimeAsync(60_000);
  expect(tool.installsAt).toEqual([1_000_000]);
  tool.present = true;
  await vi.advanceTimersByTimeAsync(500);
  await expect(waiting).resolves.toBe(true);
});

// The native install ends a download that stops moving; its end without the tool (and without the
// upkeep's report reaching the page) must end the wait rather than start another install or poll forever.
test.each([
  { name: "the upkeep's install", installing: true, installAnswer: "ok" as const, installs: 0 },
  { name: "an install that answered busy", installing: false, installAnswer: "busy" as const, installs: 1 },
])(
  "$name ending without the tool ends the wait with no second install",
  async ({ installing, installAnswer, installs }) => {
    const { tool, port } = claudeTool({ installing, installAnswer });
    const waiting = waitForClaude(port, true, clock);
    await vi.advanceTimersByTimeAsync(0);
    tool.installing = true;
    await vi.advanceTimersByTimeAsync(90_000);
    tool.installing = false;
    await vi.advanceTimersByTimeAsync(500);
    await expect(waiting).resolves.toBe(false);
    expect(tool.installsAt).toHaveLength(installs);
  },
);
