import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, expect, test } from "vitest";
import { forgetStudyRecord } from "@/record/studyRecord";
import { preferencesPath } from "@/shell/preferences/preferencesFile";
import { createMemoryBridge, installMemoryBridge } from "@/shell/files/testing/memoryBridge";
import { appStore, patchAppState } from "@/shell/store/appStore";
import { telemetry } from "./telemetry";
import { TelemetryCard } from "./TelemetryCard";

let removeBridge = () => {};
afterEach(() => {
  removeBridge();
  forgetStudyRecord();
  patchAppState({ telemetry: true });
});

test("turning the switch off stops the statistics, keeps problem reports, saves the choice and records it", async () => {
  const bridge = createMemoryBridge();
  removeBridge = installMemoryBridge(bridge);
  patchAppState({ telemetry: true });
  telemetry.setConsent(true);
  telemetry.emitSignal("screen_viewed", { screen: "settings" });
  telemetry.emitSignal("question_reported", {
    questionId: "q1",
    surface: "quick",
    part: 5,
    reason: "typo",
    note: null,
  });
  render(<TelemetryCard />);

  const box = screen.getByTestId("settings-telemetry");
  expect(box).toBeChecked();
  expect(screen.getByTestId("telemetry-card")).toHaveTextContent("匿名の利用統計を送る");
  await userEvent.click(box);

  expect(box).not.toBeChecked();
  expect(appStore.get().telemetry).toBe(false);
  expect(telemetry.pending().map((signal) => signal.name)).toEqual(["question_reported"]);
  expect(JSON.parse(bridge.files.get(preferencesPath) ?? "{}")).toMatchObject({ telemetry: false });
  const recorded = [...bridge.files].filter(([path]) => path.startsWith(".quill/audit/")).map(([, text]) => text);
  expect(recorded.join("")).toContain('"type":"telemetry_consent_changed"');
  expect(recorded.join("")).toContain('"enabled":false');
});
