// @vitest-environment jsdom
import { afterEach, describe, expect, test } from "vitest";
import { createMemoryBridge, installMemoryBridge } from "@/shell/files/testing/memoryBridge";
import { preferencesPath } from "@/shell/preferences/preferencesFile";
import type { Preferences } from "@/shell/preferences/preferences";
import { appStore, patchAppState } from "@/shell/store/appStore";
import { closeWhatsNew, decideAppWhatsNew } from "./appUpdate";
import { decideWhatsNew } from "./whatsNew";

const noted = new Set(["0.2.18", "0.2.19"]);

describe("what's-new decision", () => {
  test.each<[string, Preferences, string, ReturnType<typeof decideWhatsNew>]>([
    ["first start ever records the version silently", {}, "0.2.19", { kind: "firstRun", introducedVersion: "0.2.19" }],
    [
      "after an update with a note the banner shows",
      { introducedVersion: "0.2.18" },
      "0.2.19",
      { kind: "show", version: "0.2.19" },
    ],
    [
      "the acknowledged version shows nothing",
      { introducedVersion: "0.2.19", theme: "dark" },
      "0.2.19",
      { kind: "nothing" },
    ],
    ["a version without a Japanese note shows nothing", { introducedVersion: "0.2.19" }, "0.2.20", { kind: "nothing" }],
    [
      "preferences written before the version was recorded count as an update",
      { theme: "dark" },
      "0.2.19",
      { kind: "show", version: "0.2.19" },
    ],
    ["an unknown running version does nothing", {}, "", { kind: "nothing" }],
  ])("%s", (_, stored, running, expected) => {
    expect(decideWhatsNew(stored, running, noted)).toEqual(expected);
  });
});

describe("what's new in the application", () => {
  let removeBridge = () => {};
  afterEach(() => {
    removeBridge();
    patchAppState({ introducedVersion: null, whatsNewVersion: null });
  });

  const storedPreferences = (bridge: ReturnType<typeof createMemoryBridge>) =>
    JSON.parse(bridge.files.get(preferencesPath) ?? "null") as Preferences | null;

  test("a fresh data root gets its preferences file with the running version", async () => {
    const bridge = createMemoryBridge();
    removeBridge = installMemoryBridge(bridge);
    decideAppWhatsNew({}, "0.2.19");
    await expect.poll(() => storedPreferences(bridge)?.introducedVersion).toBe("0.2.19");
    expect(appStore.get().whatsNewVersion).toBeNull();
  });

  test("after an update the banner's version is set until closed, and closing records it", async () => {
    const bridge = createMemoryBridge();
    removeBridge = installMemoryBridge(bridge);
    patchAppState({ introducedVersion: "0.2.18" });
    decideAppWhatsNew({ introducedVersion: "0.2.18" }, "0.2.19");
    expect(appStore.get().whatsNewVersion).toBe("0.2.19");
    expect(bridge.files.has(preferencesPath)).toBe(false);

    await closeWhatsNew();
    expect(appStore.get()).toMatchObject({ whatsNewVersion: null, introducedVersion: "0.2.19" });
    expect(storedPreferences(bridge)?.introducedVersion).toBe("0.2.19");
  });
});
