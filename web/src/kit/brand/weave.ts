// Geometry of the woven-thread mark on a 64 × 64 grid.

/** The weft: one zigzag thread across the warps. */
export const weftPoints: readonly (readonly [number, number])[] = [
  [6, 46],
  [19, 17],
  [32, 40],
  [45, 17],
  [58, 46],
];

export const warpXs = [12.5, 25.5, 38.5, 51.5] as const;
export const warpTop = 10;
export const warpBottom = 54;
/** The second warp crosses over the weft; the others pass beneath it. */
export const overWarpX = warpXs[1];

/** The weft's height at x, linear between its points; 32 outside them. */
export function weftHeightAt(x: number): number {
  for (let index = 1; index < weftPoints.length; index++) {
    const [x0, y0] = weftPoints[index - 1];
    const [x1, y1] = weftPoints[index];
    if (x >= x0 && x <= x1) return y0 + ((x - x0) / (x1 - x0)) * (y1 - y0);
  }
  return 32;
}

export const weftPath = weftPoints.map(([x, y], index) => `${index ? "L" : "M"}${x} ${y}`).join(" ");
