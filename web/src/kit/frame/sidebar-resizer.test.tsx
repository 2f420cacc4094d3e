import { fireEvent, render, screen } from "@testing-library/react";
import { beforeAll } from "vitest";
import { SidebarResizer } from "./sidebar-resizer";

beforeAll(() => {
  // jsdom has no pointer capture.
  HTMLElement.prototype.setPointerCapture = () => {};
  HTMLElement.prototype.releasePointerCapture = () => {};
});

function renderResizer(width: number) {
  const previews: number[] = [];
  const commits: number[] = [];
  render(
    <SidebarResizer
      width={width}
      min={200}
      max={420}
      defaultWidth={200}
      onPreview={(value) => previews.push(value)}
      onCommit={(value) => commits.push(value)}
    />,
  );
  return { handle: screen.getByTestId("sidebar-resizer"), previews, commits };
}

describe("SidebarResizer", () => {
  it("announces itself as a vertical separator with its limits", () => {
    const { handle } = renderResizer(260);
    expect(handle).toHaveAttribute("role", "separator");
    expect(handle).toHaveAttribute("aria-orientation", "vertical");
    expect(handle).toHaveAttribute("aria-valuenow", "260");
    expect(handle).toHaveAttribute("aria-valuemin", "200");
    expect(handle).toHaveAttribute("aria-valuemax", "420");
    expect(handle).toHaveAccessibleName("サイドバーの幅");
  });

  it.each([
    ["ArrowRight", 200, [216]],
    ["ArrowLeft", 300, [284]],
    ["Enter", 300, []],
  ])("%s at %i commits %j", (key, width, expected) => {
    const { handle, commits } = renderResizer(width);
    fireEvent.keyDown(handle, { key });
    expect(commits).toEqual(expected);
  });

  it("commits the default width on a double click, whatever the width", () => {
    const { handle, commits } = renderResizer(380);
    fireEvent.doubleClick(handle);
    expect(commits).toEqual([200]);
  });

  it("previews while dragging and commits once on release, without clamping", () => {
    const { handle, previews, commits } = renderResizer(200);
    fireEvent.pointerMove(handle, { clientX: 250 });
    fireEvent.pointerDown(handle, { clientX: 200, pointerId: 1 });
    expect(handle).toHaveFocus();
    fireEvent.pointerMove(handle, { clientX: 150, pointerId: 1 });
    fireEvent.pointerMove(handle, { clientX: 500, pointerId: 1 });
    fireEvent.pointerUp(handle, { clientX: 480, pointerId: 1 });
    fireEvent.pointerMove(handle, { clientX: 300 });
    fireEvent.pointerUp(handle, { clientX: 300 });
    expect(previews).toEqual([150, 500]);
    expect(commits).toEqual([480]);
  });
});
