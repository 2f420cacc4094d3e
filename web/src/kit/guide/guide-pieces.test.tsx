import { fireEvent, render, screen, within } from "@testing-library/react";
import { GuideAvatar } from "./guide-avatar";
import { GuideCards } from "./guide-cards";
import { GuideLauncher } from "./guide-launcher";
import { GuideMenu, guideMenuPosition } from "./guide-menu";
import { GuidePick } from "./guide-pick";
import { profileLines } from "./guide-view";
import { mira, toma, WithGuides } from "./testing/fake-guides";

describe("profile lines", () => {
  it("splits each line at its first colon, half- or full-width; a leading colon or none leaves no label", () => {
    expect(
      profileLines({
        ...mira,
        background: ["出身: 港町", ":コロンで始まる行", "時刻: 9:30"],
        character: ["性格：穏やか", "よく笑う"],
      }),
    ).toEqual([
      { label: "出身", value: "港町" },
      { label: "", value: ":コロンで始まる行" },
      { label: "時刻", value: "9:30" },
      { label: "性格", value: "穏やか" },
      { label: "", value: "よく笑う" },
    ]);
  });
});

describe("GuideAvatar", () => {
  it("shows the face picture when the guide has one", () => {
    render(<GuideAvatar guide={mira} size={56} />, { wrapper: WithGuides });
    expect(screen.getByTestId("guide-face")).toHaveAttribute("src", "mira-face.webp");
  });

  it.each([
    ["a guide without pictures", toma, "☀", "font-size: 28px"],
    ["no guide", null, "✦", "font-size: 28px"],
  ])("falls back to the glyph for %s", (_case, guide, glyph, fontSize) => {
    const { container } = render(<GuideAvatar guide={guide} size={56} />, { wrapper: WithGuides });
    const avatar = container.querySelector(".vu-guide-avatar")!;
    expect(avatar).toHaveTextContent(glyph);
    expect(avatar).toHaveAttribute("aria-hidden", "true");
    expect(avatar.getAttribute("style")).toContain(fontSize);
    expect(avatar.classList.contains("vu-none")).toBe(guide === null);
  });
});

describe("GuideCards", () => {
  it("lists every choice in order, marks the current one and picks on click", () => {
    const onPick = vi.fn();
    render(<GuideCards current="toma" onPick={onPick} profiles />, { wrapper: WithGuides });
    const options = screen.getAllByTestId("guide-option");
    expect(options.map((option) => option.dataset.id)).toEqual(["mira", "toma", "none"]);
    expect(options.map((option) => option.getAttribute("aria-selected"))).toEqual(["false", "true", "false"]);
    expect(within(options[0]).getByTestId("guide-portrait")).toHaveAttribute("alt", "Miraの絵");
    expect(options[1]).toHaveTextContent("「いけるいける！」");
    expect(options[2]).toHaveTextContent("指定しない");
    expect(options[2]).toHaveTextContent("案内役なしで、ふつうの AI の話し方で答えます。");
    // Only the guide with profile lines gets a profile.
    expect(screen.getAllByTestId("guide-profile").map((profile) => profile.dataset.id)).toEqual(["mira"]);
    fireEvent.click(options[2]);
    expect(onPick).toHaveBeenCalledWith("none");
  });
});

describe("GuidePick", () => {
  it("names the current guide on its later button", () => {
    const onLater = vi.fn();
    render(<GuidePick current="mira" onPick={() => {}} onLater={onLater} />, { wrapper: WithGuides });
    fireEvent.click(screen.getByTestId("guide-pick-later"));
    expect(screen.getByTestId("guide-pick-later")).toHaveTextContent("あとで（Miraのまま）");
    expect(onLater).toHaveBeenCalled();
  });
});

describe("GuideMenu", () => {
  it("closes before it reports the pick, and only the overlay outside the menu closes it", () => {
    const events: string[] = [];
    render(
      <GuideMenu
        current="mira"
        top={100}
        left={20}
        onClose={() => events.push("close")}
        onPick={(id) => events.push(`pick ${id}`)}
      />,
      { wrapper: WithGuides },
    );
    const selected = screen.getAllByTestId("guide-menu-option")[0];
    expect(selected).toHaveFocus();
    fireEvent.click(screen.getByTestId("guide-menu"));
    expect(events).toEqual([]);
    fireEvent.click(screen.getAllByTestId("guide-menu-option")[1]);
    expect(events).toEqual(["close", "pick toma"]);
    fireEvent.click(screen.getByTestId("guide-menu-overlay"));
    expect(events).toEqual(["close", "pick toma", "close"]);
  });

  it.each([
    ["near the right edge ends 8 px from it", { bottom: 90, left: 1000 }, 1200, { top: 96, left: 800 }],
    ["near the left edge starts 8 px from it", { bottom: 90, left: 2 }, 1200, { top: 96, left: 8 }],
    ["elsewhere starts under the switcher", { bottom: 90, left: 300 }, 1200, { top: 96, left: 300 }],
  ])("placed %s", (_case, switcher, width, expected) => {
    expect(guideMenuPosition(switcher, width)).toEqual(expected);
  });
});

describe("GuideLauncher", () => {
  it.each([
    [64, true],
    [63, false],
  ])("with a face of %i px takes the large form: %s", (faceSize, big) => {
    render(<GuideLauncher guide={mira} open={false} faceSize={faceSize} onToggle={() => {}} />, {
      wrapper: WithGuides,
    });
    expect(screen.getByTestId("guide-launch").classList.contains("vu-big")).toBe(big);
  });

  it("names the guide, or says there is none", () => {
    const onToggle = vi.fn();
    const { rerender } = render(<GuideLauncher guide={mira} open onToggle={onToggle} />, { wrapper: WithGuides });
    const launcher = screen.getByTestId("guide-launch");
    expect(launcher).toHaveAttribute("aria-expanded", "true");
    expect(launcher).toHaveAttribute("title", "案内役（Mira）に使い方を聞く");
    expect(launcher).toHaveTextContent("案内役Mira文法の先生");
    fireEvent.click(launcher);
    expect(onToggle).toHaveBeenCalled();

    rerender(<GuideLauncher guide={null} open={false} onToggle={onToggle} />);
    expect(launcher).toHaveAttribute("title", "案内役に使い方を聞く");
    expect(screen.getByTestId("guide-launch-name")).toHaveTextContent("指定しない");
    expect(launcher).toHaveTextContent("✦");
  });
});
