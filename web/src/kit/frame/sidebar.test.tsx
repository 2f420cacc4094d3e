import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { AppFrame } from "./app-frame";
import { initialOf } from "./initial";
import { matchesShortcut, sidebarShortcut } from "./shortcut";
import { Sidebar } from "./sidebar";
import { SidebarNav } from "./sidebar-nav";
import { clampSidebarWidth } from "./sidebar-width";

const sections = [
  { title: null, items: [{ id: "home", label: "ホーム", icon: "🏠" }] },
  { title: "学習", items: [{ id: "daily", label: "今日の10問", icon: "☀️" }] },
];

function Frame({
  collapsed,
  railWidth,
  onSelect = () => {},
}: {
  collapsed: boolean;
  railWidth?: number;
  onSelect?: (id: string) => void;
}) {
  return (
    <AppFrame
      collapsed={collapsed}
      sidebarWidth={240}
      railWidth={railWidth}
      sidebar={
        <Sidebar brand={<span>brand</span>} rail={collapsed} onCollapse={() => {}}>
          <SidebarNav sections={sections} current="home" onSelect={onSelect} compact={collapsed} />
        </Sidebar>
      }
    >
      <main>main</main>
    </AppFrame>
  );
}

describe("app frame and sidebar", () => {
  it.each([
    [false, 56, "open", "240px 1fr"],
    [true, 56, "rail", "56px 1fr"],
    [true, undefined, "collapsed", "1fr"],
  ])("collapsed %s with rail %s is %s", (collapsed, railWidth, form, columns) => {
    const { container } = render(<Frame collapsed={collapsed} railWidth={railWidth} />);
    const grid = container.querySelector(".vu-app") as HTMLElement;
    expect(grid.dataset.sidebar).toBe(form);
    expect(grid.style.gridTemplateColumns).toBe(columns);
    expect(screen.queryByTestId("sidebar") !== null).toBe(form !== "collapsed");
    expect(grid.lastElementChild?.tagName).toBe("MAIN");
  });

  it("in rail form shows only the open button and icon-only items named by their labels", () => {
    render(<Frame collapsed railWidth={56} />);
    expect(screen.queryByText("brand")).toBeNull();
    expect(screen.queryByTestId("sidebar-collapse")).toBeNull();
    expect(screen.getByTestId("sidebar-open")).toHaveAttribute("title", "サイドバーを開く（⌘B）");
    expect(screen.queryByText("学習")).toBeNull();
    expect(screen.getByTestId("nav-daily")).toHaveAccessibleName("今日の10問");
    expect(screen.getByTestId("nav-daily")).toHaveAttribute("title", "今日の10問");
  });

  it("marks the current page and reports every selection, the current one too", async () => {
    const selected: string[] = [];
    render(<Frame collapsed={false} onSelect={(id) => selected.push(id)} />);
    expect(screen.getByTestId("nav-home")).toHaveAttribute("aria-current", "page");
    expect(screen.getByTestId("nav-daily")).not.toHaveAttribute("aria-current");
    await userEvent.click(screen.getByTestId("nav-home"));
    await userEvent.click(screen.getByTestId("nav-daily"));
    expect(selected).toEqual(["home", "daily"]);
  });
});

describe("frame helpers", () => {
  it.each([
    [{ key: "b", metaKey: true }, true],
    [{ key: "b", ctrlKey: true }, true],
    [{ key: "B", ctrlKey: true }, true],
    [{ key: "b", metaKey: true, shiftKey: true }, false],
    [{ key: "b", metaKey: true, altKey: true }, false],
    [{ key: "b" }, false],
    [{ key: "n", ctrlKey: true }, false],
  ])("matchesShortcut(%j) is %s", (event, expected) => {
    const full = { metaKey: false, ctrlKey: false, shiftKey: false, altKey: false, ...event };
    expect(matchesShortcut(full, sidebarShortcut)).toBe(expected);
  });

  it.each([
    ["  花子", "?", "花"],
    ["   ", "👤", "👤"],
    ["😀 smile", "?", "😀"],
  ])("initialOf(%j) is %s", (text, fallback, expected) => {
    expect(initialOf(text, fallback)).toBe(expected);
  });

  it.each([
    [150, 200],
    [260.6, 261],
    [500, 420],
  ])("clampSidebarWidth(%s) is %s", (width, expected) => {
    expect(clampSidebarWidth(width)).toBe(expected);
  });
});
