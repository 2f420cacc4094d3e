import { fireEvent, render, screen, within } from "@testing-library/react";
import { initialAppState, type AppState } from "@/shell/store/appState";
import { ClaudeCard, CodexCard } from "./AiAccountCards";
import { AiModelsCard, EffortOptions, fullEfforts, ModelOptions } from "./AiModelsCard";
import { codexUsageView, usageLimited, windowLabel } from "./codexUsage";
import type { ReadinessActions } from "./readinessActions";

const now = Date.UTC(2026, 11, 17, 9, 0);
const actions = () =>
  ({
    installClaude: vi.fn(async () => {}),
    signInClaude: vi.fn(async () => {}),
    cancelClaudeSignIn: vi.fn(async () => {}),
    signOutClaude: vi.fn(async () => {}),
    installCodex: vi.fn(async () => true),
    signInChatGpt: vi.fn(async () => {}),
    cancelChatGptSignIn: vi.fn(async () => {}),
    signOutChatGpt: vi.fn(async () => {}),
  }) as unknown as ReadinessActions;
const state = (patch: Partial<AppState>): AppState => ({ ...initialAppState(), ...patch });
const window = (usedPercent: number, windowMinutes: number, resetsAt = now / 1000 + 3600) => ({
  usedPercent,
  windowMinutes,
  resetsAt,
});

beforeEach(() => vi.useFakeTimers({ now, toFake: ["Date"] }));
afterEach(() => vi.useRealTimers());

describe("Claude card", () => {
  test("present with the sign-in status not yet read: checking, and no setup content", () => {
    render(<ClaudeCard state={state({ claudeReady: true })} actions={actions()} />);
    expect(screen.getByTestId("claude-card-badge").textContent).toBe("確認中…");
    expect(screen.getByTestId("cli-setup-claude").childElementCount).toBe(0);
  });

  test("a status that could not be read shows signed out, the line and the sign-in button", () => {
    const current = state({
      claudeReady: true,
      claudeAuthKnown: true,
      claudeAuth: { loggedIn: false, email: null, unknown: true },
    });
    render(<ClaudeCard state={current} actions={actions()} />);
    expect(screen.getByTestId("claude-card-badge").textContent).toBe("未サインイン");
    expect(screen.getByTestId("claude-status-unreadable").textContent).toBe("状態を確認できませんでした");
    expect(screen.getByTestId("cli-login-claude").textContent).toBe("Claude にサインイン");
  });

  test("sign-out asks first; cancelling leaves the sign-in alone, confirming signs out", () => {
    const fake = actions();
    const current = state({
      claudeReady: true,
      claudeAuthKnown: true,
      claudeAuth: { loggedIn: true, email: "ann@example.com" },
      claudeVersion: "2.1.0",
      mainAi: "claude",
    });
    render(<ClaudeCard state={current} actions={fake} />);
    expect(screen.getByTestId("claude-account").textContent).toBe("ann@example.com");
    expect(screen.getByTestId("claude-main-ai")).toBeTruthy();
    expect(screen.getByTestId("cli-in-use-claude").textContent).toContain("2.1.0");
    fireEvent.click(screen.getByTestId("claude-logout"));
    fireEvent.click(screen.getByTestId("claude-logout-no"));
    expect(fake.signOutClaude).not.toHaveBeenCalled();
    fireEvent.click(screen.getByTestId("claude-logout"));
    fireEvent.click(screen.getByTestId("claude-logout-yes"));
    expect(fake.signOutClaude).toHaveBeenCalledTimes(1);
  });
});

describe("ChatGPT card", () => {
  test("missing after a failed install: the retry button and the alert with the detail", () => {
    const fake = actions();
    render(
      <CodexCard
        state={state({ codexReady: false, codexError: { kind: "install", detail: "install_failed: refused" } })}
        actions={fake}
      />,
    );
    fireEvent.click(screen.getByTestId("cli-install-codex"));
    expect(screen.getByTestId("cli-install-codex").textContent).toBe("もう一度入れる");
    const alert = screen.getByTestId("cli-error-codex");
    expect(alert.textContent).toContain("入れられませんでした。ネットワークを確かめて、もう一度お試しください");
    expect(alert.textContent).toContain("install_failed: refused");
    expect(fake.installCodex).toHaveBeenCalled();
  });

  test("an install running in the background: preparing with the note and no button", () => {
    render(<CodexCard state={state({ codexReady: false, installingCodex: true })} actions={actions()} />);
    expect(screen.getByTestId("cli-preparing-codex")).toBeTruthy();
    expect(screen.queryByTestId("cli-install-codex")).toBeNull();
    expect(screen.queryByTestId("cli-download-codex")).toBeNull();
  });

  test.each([
    { download: { received: 37_500_000, total: 150_000_000 }, text: "ダウンロード中… 37.5 / 150 MB", bar: "25" },
    { download: { received: 2_040_000, total: null }, text: "ダウンロード中… 2 MB", bar: null },
  ])("an install's download shows how far it came: $text", ({ download, text, bar }) => {
    render(
      <CodexCard
        state={state({ codexReady: false, installingCodex: true, codexDownload: download })}
        actions={actions()}
      />,
    );
    const line = screen.getByTestId("cli-download-codex");
    expect(line.textContent).toBe(text);
    expect(within(line).queryByRole("progressbar")?.getAttribute("aria-valuenow") ?? null).toBe(bar);
  });

  test("signed in with a used-up window: limited, and the bar in the destructive colour", () => {
    const usage = { asOf: null, primary: window(100, 300), secondary: window(40, 10080), credits: null };
    render(
      <CodexCard
        state={state({ codexReady: true, codexAuth: { loggedIn: true, email: null }, codexUsage: usage })}
        actions={actions()}
      />,
    );
    expect(screen.getByTestId("codex-card-badge").textContent).toBe("上限到達");
    expect(screen.getByTestId("codex-account").textContent).toBe("サインイン済み");
    expect(screen.getByTestId("codex-usage-primary-bar").className).toContain("bg-destructive");
    expect(within(screen.getByTestId("codex-usage-secondary")).getByText("週")).toBeTruthy();
  });

  test("a sign-in that waits shows the address the tool printed, and copies it", async () => {
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    const address = "https://auth.example/oauth/authorize?client_id=app&state=xyz";
    render(
      <CodexCard
        state={state({ codexReady: true, codexSigningIn: true, codexSignInAddress: address })}
        actions={actions()}
      />,
    );
    expect(screen.getByTestId("cli-signin-address-text-codex").textContent).toBe(address);
    fireEvent.click(screen.getByTestId("cli-signin-address-copy-codex"));
    expect(writeText).toHaveBeenCalledWith(address);
    expect(await screen.findByText("コピーしました")).toBeTruthy();
  });

  test("an expired sign-in says so", () => {
    render(<CodexCard state={state({ codexReady: true, codexSignInExpired: true })} actions={actions()} />);
    expect(screen.getByTestId("codex-signin-expired").getAttribute("role")).toBe("status");
  });
});

describe("usage", () => {
  test("a window whose reset time has passed is not limited and shows as reset", () => {
    const usage = { asOf: null, primary: window(100, 300, now / 1000 - 60), secondary: null, credits: null };
    expect(usageLimited(usage, now)).toBe(false);
    expect(codexUsageView(usage, now)?.windows[0]).toMatchObject({ percent: 0, reset: true });
    expect(usageLimited({ ...usage, primary: window(100, 300) }, now)).toBe(true);
  });

  test.each([
    [10080, "週", 7],
    [300, "5時間", 5],
    [120, "{count}時間", 2],
    [2880, "{count}日", 2],
    [90, "{count}分", 90],
  ])("a window of %i minutes is labelled %s", (minutes, text, count) => {
    expect(windowLabel(minutes)).toEqual({ text, count });
  });

  test("no usage logged yet says when it will show", () => {
    expect(codexUsageView({ asOf: null, primary: null, secondary: null, credits: null }, now)).toBeNull();
  });
});

describe("model and effort pickers", () => {
  const labels = (element: HTMLElement) =>
    Array.from(element.querySelectorAll("option"), (option) => option.textContent);

  test("a ChatGPT model missing from the list is still offered under its slug", () => {
    const { container } = render(
      <select>
        <ModelOptions value="gpt:gpt-old" gptModels={[{ slug: "gpt-6", name: "GPT-6" }]} />
      </select>,
    );
    expect(labels(container)).toEqual(["Fable", "Opus", "Sonnet", "Haiku", "ChatGPTの既定", "GPT-6", "gpt-old"]);
  });

  test("without ChatGPT here a ChatGPT model is one disabled option", () => {
    const { container } = render(
      <select>
        <ModelOptions value="gpt:gpt-6" gptModels={null} withDefault defaultLabel="既定" />
      </select>,
    );
    const last = container.querySelectorAll("option")[5];
    expect(last?.disabled).toBe(true);
    expect(labels(container)[0]).toBe("既定");
  });

  test("the empty effort is the default, labelled by the list it is in", () => {
    const full = render(
      <select>
        <EffortOptions steps={fullEfforts} />
      </select>,
    );
    expect(labels(full.container)[0]).toBe("既定 (Claude に任せる)");
    const short = render(
      <select>
        <EffortOptions />
      </select>,
    );
    expect(labels(short.container)).toEqual(["速く", "思考: 標準", "じっくり"]);
  });

  test("the models card hands the choices on, the empty effort as none", () => {
    const onMainAi = vi.fn();
    const onEffort = vi.fn();
    render(
      <AiModelsCard
        mainAi="claude"
        model="sonnet"
        effort="high"
        gptModels={[]}
        onMainAi={onMainAi}
        onModel={vi.fn()}
        onEffort={onEffort}
      />,
    );
    expect(screen.getByTestId("main-ai-claude").getAttribute("aria-checked")).toBe("true");
    fireEvent.click(screen.getByTestId("main-ai-chatgpt"));
    fireEvent.change(screen.getByTestId("settings-effort"), { target: { value: "" } });
    expect(onMainAi).toHaveBeenCalledWith("chatgpt");
    expect(onEffort).toHaveBeenCalledWith(null);
  });
});
