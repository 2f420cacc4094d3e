// @vitest-environment jsdom
import { afterEach, beforeEach, expect, it } from "vitest";
import { createMemoryBridge, installMemoryBridge } from "@/shell/files/testing/memoryBridge";
import { initialAppState } from "@/shell/store/appState";
import { appStore } from "@/shell/store/appStore";
import { restoreChoices } from "./restoreChoices";

let remove: () => void;
beforeEach(() => {
  remove = installMemoryBridge(createMemoryBridge());
  appStore.set({ ...initialAppState(), mainAi: "claude", model: "opus", persona: "clio" });
});
afterEach(() => remove());

async function restore({ model, effort, persona }: { model: string; effort: string | null; persona: string }) {
  await restoreChoices.chooseModel?.(model);
  await restoreChoices.chooseEffort?.(effort);
  await restoreChoices.selectPersona?.(persona);
  const { mainAi, model: storedModel, effort: storedEffort, persona: storedPersona, aiExplicit } = appStore.get();
  return { mainAi, model: storedModel, effort: storedEffort, persona: storedPersona, aiExplicit };
}

it.each([
  {
    backup: { model: "gpt:", effort: "high", persona: "urania" },
    applied: { mainAi: "chatgpt", model: "gpt:", effort: "high", persona: "urania", aiExplicit: true },
  },
  {
    backup: { model: "claude-haiku-4-5", effort: "turbo", persona: "muse" },
    applied: { mainAi: "claude", model: "opus", effort: null, persona: "clio", aiExplicit: false },
  },
  {
    backup: { model: "gpt-5.6-luna", effort: null, persona: "none" },
    applied: { mainAi: "claude", model: "opus", effort: null, persona: "none", aiExplicit: false },
  },
])("a restore of $backup applies only what this application knows", async ({ backup, applied }) => {
  expect(await restore(backup)).toEqual(applied);
});
