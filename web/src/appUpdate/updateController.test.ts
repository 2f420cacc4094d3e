import { describe, expect, test } from "vitest";
import type { UpdateState } from "@/shell/store/appState";
import { checkPeriodMs, createUpdateController, type UpdateBackend } from "./updateController";
import { createShellUpdaterBackend } from "./updaterBackend";
import type { DownloadEvent } from "@/shell/ipc/updater";

const now = Date.UTC(2026, 11, 17, 9, 30, 0, 250);
const update = { version: "0.2.20", notes: "- faster start", date: "2026-12-16T00:00:00Z" };

/** A failure the backend rejects with: an Error, or the plug-in's error object. */
class Fails {
  constructor(readonly value: unknown) {}
}
type Answer<T> = T | Error | Fails;

function answerOf<T>(answer: Answer<T>): T {
  if (answer instanceof Error) throw answer;
  if (answer instanceof Fails) throw answer.value;
  return answer;
}
interface Script {
  checks?: Answer<typeof update | null>[];
  install?: Answer<(number | null)[]>;
  relaunch?: Answer<void>[];
}

/** A backend that answers from a script and logs what it was asked. */
function scripted(script: Script) {
  const log: string[] = [];
  const checks = [...(script.checks ?? [])];
  const relaunches = [...(script.relaunch ?? [])];
  const backend: UpdateBackend = {
    mode: "updater",
    async check() {
      log.push("check");
      return answerOf(checks.shift() ?? null);
    },
    async install(onProgress) {
      log.push("install");
      for (const progress of answerOf(script.install ?? [])) onProgress(progress);
    },
    async relaunch() {
      log.push("relaunch");
      answerOf(relaunches.shift());
    },
  };
  return { backend, log };
}

type Step = "check" | "checkShown" | "install" | "relaunch";

interface Case {
  name: string;
  script: Script;
  steps: Step[];
  expected: Partial<UpdateState>;
  calls: string[];
  progress?: (number | null)[];
}

const checkedAt = new Date(now).toISOString();

const cases: Case[] = [
  {
    name: "a check that finds an update offers it",
    script: { checks: [update] },
    steps: ["check"],
    expected: { available: update, checking: false, lastCheckedAt: checkedAt, error: null },
    calls: ["check"],
  },
  {
    name: "a check that finds nothing records when it looked",
    script: { checks: [null] },
    steps: ["check"],
    expected: { available: null, lastCheckedAt: "2026-12-17T09:30:00.250Z" },
    calls: ["check"],
  },
  {
    name: "a background check that fails stays silent",
    script: { checks: [new Error("feed unreachable")] },
    steps: ["check"],
    expected: { checking: false, error: null, lastCheckedAt: null },
    calls: ["check"],
  },
  {
    name: "a check the learner asked for shows its failure",
    script: { checks: [new Fails({ code: "update_unavailable", detail: "feed unreachable" })] },
    steps: ["checkShown"],
    expected: { error: { kind: "check", code: "update_unavailable", detail: "feed unreachable" } },
    calls: ["check"],
  },
  {
    name: "a later check clears the shown check error",
    script: { checks: [new Error("feed unreachable"), null] },
    steps: ["checkShown", "check"],
    expected: { error: null, available: null },
    calls: ["check", "check"],
  },
  {
    name: "install reports progress, then installs and relaunches",
    script: { checks: [update], install: [null, 0, 0.5, 1] },
    steps: ["check", "install"],
    expected: { installing: false, installed: true, progress: 1, error: null },
    calls: ["check", "install", "relaunch"],
    progress: [null, 0, 0.5, 1],
  },
  {
    name: "a failed install is shown and the update stays offered",
    script: { checks: [update], install: new Fails("signature does not match") },
    steps: ["check", "install"],
    expected: {
      installing: false,
      installed: false,
      available: update,
      error: { kind: "install", code: "unexpected", detail: "signature does not match" },
    },
    calls: ["check", "install"],
  },
  {
    name: "a background check that fails keeps the install error the banner shows",
    script: { checks: [update, new Error("offline")], install: new Error("disk full") },
    steps: ["check", "install", "check"],
    expected: { available: update, error: { kind: "install", code: "unexpected", detail: "disk full" } },
    calls: ["check", "install", "check"],
  },
  {
    name: "an installed update whose restart fails stays installed and waits for the restart",
    script: { checks: [update], install: [1], relaunch: [new Error("exec failed")] },
    steps: ["check", "install"],
    expected: {
      installing: false,
      installed: true,
      error: { kind: "restart", code: "unexpected", detail: "exec failed" },
    },
    calls: ["check", "install", "relaunch"],
  },
  {
    name: "the restart asked for again clears its error",
    script: { checks: [update], install: [1], relaunch: [new Error("exec failed"), undefined] },
    steps: ["check", "install", "relaunch"],
    expected: { installed: true, error: null },
    calls: ["check", "install", "relaunch", "relaunch"],
  },
  {
    name: "install with nothing available does nothing",
    script: { checks: [null] },
    steps: ["check", "install", "relaunch"],
    expected: { installing: false, installed: false },
    calls: ["check"],
  },
];

describe("update controller", () => {
  test.each(cases)("$name", async ({ script, steps, expected, calls, progress }) => {
    const { backend, log } = scripted(script);
    const controller = createUpdateController({ backend, now: () => now, every: () => () => {} });
    const seen: (number | null)[] = [];
    controller.state.subscribe((state) => {
      if (state.installing && seen.at(-1) !== state.progress) seen.push(state.progress);
    });
    for (const step of steps) {
      if (step === "check") await controller.check();
      if (step === "checkShown") await controller.check(true);
      if (step === "install") await controller.install();
      if (step === "relaunch") await controller.relaunch();
    }
    expect(controller.state.get()).toMatchObject({ mode: "updater", ...expected });
    expect(log).toEqual(calls);
    if (progress) expect(seen).toEqual(progress);
  });

  test("without a backend the mode is none and nothing is asked", async () => {
    const controller = createUpdateController({ backend: null, now: () => now, every: () => () => {} });
    controller.start();
    await controller.check(true);
    expect(controller.state.get()).toMatchObject({ mode: "none", checking: false, available: null, error: null });
  });

  test("start checks at once and every 24 hours; a check never overlaps a running install", async () => {
    let release = () => {};
    const { backend, log } = scripted({ checks: [update, update] });
    backend.install = () => new Promise<void>((resolve) => (release = resolve));
    const timers: { ms: number; run: () => void }[] = [];
    const controller = createUpdateController({
      backend,
      now: () => now,
      every: (ms, run) => {
        timers.push({ ms, run });
        return () => {};
      },
    });
    controller.start();
    await Promise.resolve();
    expect(timers.map((timer) => timer.ms)).toEqual([checkPeriodMs]);
    expect(log).toEqual(["check"]);

    const installing = controller.install();
    timers[0].run();
    await controller.check(true);
    expect(log).toEqual(["check"]);
    release();
    await installing;
    expect(controller.state.get().installed).toBe(true);
  });
});

describe("shell updater backend", () => {
  const cases: { name: string; events: DownloadEvent[]; reported: (number | null)[] }[] = [
    {
      name: "a known size reports shares, capped at 1",
      events: [
        { event: "Started", contentLength: 400 },
        { event: "Progress", chunkLength: 100 },
        { event: "Progress", chunkLength: 300 },
        { event: "Progress", chunkLength: 50 },
        { event: "Finished" },
      ],
      reported: [0, 0.25, 1, 1, 1],
    },
    {
      name: "an unknown size reports nothing measurable until it is finished",
      events: [
        { event: "Started", contentLength: null },
        { event: "Progress", chunkLength: 100 },
        { event: "Finished" },
      ],
      reported: [null, null, 1],
    },
  ];

  test.each(cases)("$name", async ({ events, reported }) => {
    const backend = createShellUpdaterBackend({
      checkForUpdate: async () => ({
        version: "0.2.20",
        body: null,
        date: null,
        downloadAndInstall: async (onEvent) => events.forEach(onEvent),
      }),
      relaunch: async () => {},
    });
    expect(await backend.check()).toEqual({ version: "0.2.20", notes: null, date: null });
    const seen: (number | null)[] = [];
    await backend.install((progress) => seen.push(progress));
    expect(seen).toEqual(reported);
  });

  test("install without a found update fails with no update", async () => {
    const backend = createShellUpdaterBackend({ checkForUpdate: async () => null, relaunch: async () => {} });
    expect(await backend.check()).toBeNull();
    await expect(backend.install(() => {})).rejects.toThrow("no update");
  });
});
