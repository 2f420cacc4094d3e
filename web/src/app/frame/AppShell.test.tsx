import { act, fireEvent, render, screen } from "@testing-library/react";
import { appServices } from "@/app/appServices";
import { startApp } from "@/app/appStartup";
import { initialAppState } from "@/shell/store/appState";
import { appStore } from "@/shell/store/appStore";
import { AppShell } from "./AppShell";
import type { TutorChatPanelProps } from "@/app/tutorChat/tutorChatWiring";
import { framePieces } from "./framePieces";

const signals: Array<[string, Record<string, unknown>]> = [];

// The page's one start-up run finishes first (a plain page only clears the setup flag), so each
// test sets the store as it needs it.
beforeAll(() => startApp());

const realTelemetry = appServices.telemetry;
beforeEach(() => {
  signals.length = 0;
  appStore.set({ ...initialAppState(), initializing: false });
  appServices.telemetry = {
    captureUncaughtErrors() {},
    startTelemetry: async () => {},
    recordSignal: (name, props) => void signals.push([name, props]),
    reportRenderError() {},
  };
});
afterEach(() => {
  appServices.telemetry = realTelemetry;
});

test("navigation shows the chosen page and records each change of page once", async () => {
  render(<AppShell />);
  expect(screen.queryByTestId("page-title")).not.toBeInTheDocument();

  fireEvent.click(screen.getByTestId("nav-goal"));
  expect(screen.getByTestId("page-title")).toHaveTextContent("目標設定");
  expect(screen.getByTestId("nav-goal")).toHaveAttribute("aria-current", "page");
  fireEvent.click(screen.getByTestId("nav-goal"));
  fireEvent.click(screen.getByTestId("account-button"));
  fireEvent.click(screen.getByTestId("open-settings"));
  expect(await screen.findByTestId("settings")).toBeInTheDocument();

  expect(signals).toEqual([
    ["screen_viewed", { screen: "goal" }],
    ["screen_viewed", { screen: "settings" }],
  ]);
});

test("the setup screen stands in for the frame while setting up and with its error", () => {
  appStore.set({ ...initialAppState(), initializing: true });
  render(<AppShell />);
  expect(screen.getByTestId("setup-loading")).toBeInTheDocument();
  act(() => appStore.update((state) => ({ ...state, initializing: false, setupError: "接続できません" })));
  expect(screen.getByTestId("setup-error")).toHaveTextContent("⚠ 接続できません");
  expect(screen.getByTestId("setup-retry")).toBeInTheDocument();
  expect(screen.queryByTestId("sidebar")).not.toBeInTheDocument();
});

test("Cmd+B folds the sidebar to its rail, Cmd+Shift+B does nothing, and the handle keeps the width in bounds", () => {
  const { container } = render(<AppShell />);
  const frame = container.querySelector(".vu-app")!;
  fireEvent.keyDown(window, { key: "b", metaKey: true, shiftKey: true });
  expect(frame).toHaveAttribute("data-sidebar", "open");
  fireEvent.keyDown(window, { key: "B", metaKey: true });
  expect(frame).toHaveAttribute("data-sidebar", "rail");
  expect(screen.queryByTestId("sidebar-resizer")).not.toBeInTheDocument();
  fireEvent.keyDown(window, { key: "b", ctrlKey: true });

  fireEvent.keyDown(screen.getByTestId("sidebar-resizer"), { key: "ArrowLeft" });
  expect(appStore.get().sidebarWidth).toBe(200);
  fireEvent.keyDown(screen.getByTestId("sidebar-resizer"), { key: "ArrowRight" });
  expect(appStore.get().sidebarWidth).toBe(216);
  fireEvent.doubleClick(screen.getByTestId("sidebar-resizer"));
  expect(appStore.get().sidebarWidth).toBe(200);
});

describe("with the tutor chat built", () => {
  const shown: TutorChatPanelProps[] = [];
  const noGuides = framePieces.guides;
  const realPanel = framePieces.tutorChatPanel;
  const thalia = { id: "thalia", name: "Thalia", role: "", intro: "", sample: "", glyph: "T", color: "#888" };
  beforeEach(() => {
    shown.length = 0;
    framePieces.guides = {
      choices: ["thalia"],
      // As the personas give it: never null, `none` being a plain voice of its own.
      personaOf: (id) => ({ ...thalia, name: id === "none" ? "Plain" : "Thalia", background: [], character: [] }),
      images: {},
    };
    framePieces.tutorChatPanel = (props) => {
      shown.push(props);
      return <button data-testid="fake-chat-close" onClick={props.onClose} />;
    };
  });
  afterEach(() => {
    framePieces.guides = noGuides;
    framePieces.tutorChatPanel = realPanel;
  });

  test("the launcher shows the learner's guide; opening the chat records its use once, closing records nothing", () => {
    appStore.set({ ...initialAppState(), initializing: false, persona: "thalia" });
    render(<AppShell />);
    expect(screen.getByTestId("guide-launch-name")).toHaveTextContent("Thalia");
    fireEvent.click(screen.getByTestId("nav-goal"));
    signals.length = 0;

    fireEvent.click(screen.getByTestId("guide-launch"));
    expect(shown.at(-1)).toMatchObject({ screen: "目標設定" });
    expect(
      shown
        .at(-1)!
        .screens.map((entry) => entry.id)
        .at(-1),
    ).toBe("settings");
    fireEvent.click(screen.getByTestId("guide-launch"));
    expect(screen.queryByTestId("fake-chat-close")).not.toBeInTheDocument();
    fireEvent.click(screen.getByTestId("guide-launch"));
    fireEvent.click(screen.getByTestId("fake-chat-close"));
    expect(screen.queryByTestId("fake-chat-close")).not.toBeInTheDocument();

    const opened = ["feature_used", { feature: "teacher-chat", action: "start", band: null, value: null }];
    expect(signals).toEqual([opened, opened]);
  });

  test("a link to the placement test's second id opens the placement page", () => {
    render(<AppShell />);
    fireEvent.click(screen.getByTestId("guide-launch"));
    signals.length = 0;
    act(() => shown.at(-1)!.onNavigate("adaptive"));
    expect(screen.getByTestId("page-title")).toHaveTextContent("ライブ診断");
    expect(screen.getByTestId("nav-diagnostic")).toHaveAttribute("aria-current", "page");
    expect(signals).toEqual([["screen_viewed", { screen: "diagnostic" }]]);
  });

  test("with no guide chosen the launcher shows the plain AI", () => {
    appStore.set({ ...initialAppState(), initializing: false, persona: "none" });
    render(<AppShell />);
    expect(screen.getByTestId("guide-launch-name")).toHaveTextContent("AI");
  });
});
