import { render, screen } from "@testing-library/react";
import { EngineCard } from "./engine-card";
import { SettingsCard } from "./settings-card";

describe("EngineCard", () => {
  test("shows the name, the badge of its state, role and source, where it comes from and its detail", () => {
    render(
      <EngineCard
        tone="ready"
        testId="claude-card"
        glyph="✳"
        name="Claude"
        badge="ready"
        role="AI 家庭教師"
        source="Anthropic"
        via="アプリのフォルダ"
        detail="使えます"
      >
        <button data-testid="claude-login" />
      </EngineCard>,
    );
    const card = screen.getByTestId("claude-card");
    expect(card.tagName).toBe("SECTION");
    expect(card).toHaveClass("vu-settings-card", "vu-engine", "ready");
    expect(screen.getByTestId("claude-card-badge")).toHaveTextContent("利用可能");
    expect(screen.getByTestId("claude-card-badge")).toHaveClass("vu-status-badge", "ready");
    expect(card).toHaveTextContent("AI 家庭教師 · Anthropic");
    expect(screen.getByTestId("claude-card-via")).toHaveTextContent("アプリのフォルダ");
    expect(screen.getByTestId("claude-card-detail")).toHaveTextContent("使えます");
    expect(screen.getByTestId("claude-login")).toBeInTheDocument();
  });

  test("without a source or a way in, the role stands alone and no via line is drawn", () => {
    render(
      <EngineCard
        tone="off"
        testId="codex-card"
        glyph="◎"
        name="ChatGPT"
        badge="notFound"
        role="AI 家庭教師"
        detail=""
      />,
    );
    expect(screen.getByTestId("codex-card-badge")).toHaveTextContent("未導入");
    expect(screen.getByText("AI 家庭教師")).toBeInTheDocument();
    expect(screen.queryByTestId("codex-card-via")).not.toBeInTheDocument();
  });
});

test("a settings card puts its aside beside the title only when it has one", () => {
  render(
    <>
      <SettingsCard title="テーマ" testId="plain" className="extra" />
      <SettingsCard title="同期" aside={<span>オン</span>} testId="with-aside" />
    </>,
  );
  const plain = screen.getByTestId("plain");
  expect(plain).toHaveClass("vu-settings-card", "extra");
  expect(plain.querySelector(".vu-settings-card-head")).toBeNull();
  expect(plain.querySelector("h3")).toHaveTextContent("テーマ");
  const head = screen.getByTestId("with-aside").querySelector(".vu-settings-card-head");
  expect(head?.querySelector("h3")).toHaveTextContent("同期");
  expect(head).toHaveTextContent("同期オン");
});
