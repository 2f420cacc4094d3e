import { render } from "@testing-library/react";
import { LogoMark } from "./logo-mark";
import { weftHeightAt } from "./weave";

describe("the woven mark", () => {
  it.each([
    [25.5, 28.5],
    [19, 17],
    [38.5, 28.5],
    [6, 46],
    [2, 32],
    [60, 32],
  ])("the weft at x %s lies at y %s", (x, y) => {
    expect(weftHeightAt(x)).toBeCloseTo(y);
  });

  it("draws the second warp over the weft and the others beneath it", () => {
    const { container } = render(<LogoMark size={40} />);
    const [underWarps, weft, overWarp] = [...container.querySelectorAll("svg > :not(defs)")];
    expect([...underWarps.querySelectorAll("line")].map((line) => line.getAttribute("x1"))).toEqual([
      "12.5",
      "38.5",
      "51.5",
    ]);
    expect(underWarps.getAttribute("mask")).toMatch(/^url\(#.+-under\)$/);
    expect(weft.getAttribute("mask")).toMatch(/^url\(#.+-weft\)$/);
    expect(overWarp.getAttribute("x1")).toBe("25.5");
    expect(overWarp.hasAttribute("mask")).toBe(false);
    const cut = container.querySelector("mask[id$='-weft'] line")!;
    expect([cut.getAttribute("y1"), cut.getAttribute("y2")]).toEqual(["9.5", "47.5"]);
  });

  it("gives every instance masks of its own", () => {
    const { container } = render(
      <>
        <LogoMark />
        <LogoMark />
      </>,
    );
    const ids = [...container.querySelectorAll("mask")].map((mask) => mask.id);
    expect(new Set(ids).size).toBe(4);
    for (const use of container.querySelectorAll("[mask]")) {
      expect(ids).toContain(use.getAttribute("mask")!.slice(5, -1));
    }
  });
});
