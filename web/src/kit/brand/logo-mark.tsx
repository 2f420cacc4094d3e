import { useId } from "react";
import { overWarpX, warpBottom, warpTop, warpXs, weftHeightAt, weftPath } from "./weave";

// Widths of the threads and of the cuts that make one thread pass under another.
const weftWidth = 6.2;
const warpWidth = 3.6;
const underCutWidth = 11.5;
const overCutWidth = 9;
const overCutReach = 19;

export function LogoMark({ size = 32 }: { size?: number }) {
  // Mask ids of their own per instance, so two marks on one page never share a mask.
  const id = useId().replace(/[^A-Za-z0-9_-]/g, "");
  const underMask = `${id}-under`;
  const weftMask = `${id}-weft`;
  const crossing = weftHeightAt(overWarpX);
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 64 64"
      aria-hidden
      focusable="false"
      style={{ flexShrink: 0 }}
      fill="none"
    >
      <defs>
        <mask id={underMask} maskUnits="userSpaceOnUse" x="0" y="0" width="64" height="64">
          <rect width="64" height="64" fill="white" />
          <path d={weftPath} stroke="black" strokeWidth={underCutWidth} strokeLinejoin="round" strokeLinecap="round" />
        </mask>
        <mask id={weftMask} maskUnits="userSpaceOnUse" x="0" y="0" width="64" height="64">
          <rect width="64" height="64" fill="white" />
          <line
            x1={overWarpX}
            x2={overWarpX}
            y1={crossing - overCutReach}
            y2={crossing + overCutReach}
            stroke="black"
            strokeWidth={overCutWidth}
          />
        </mask>
      </defs>
      <g mask={`url(#${underMask})`} stroke="var(--color-primary)" strokeWidth={warpWidth} strokeLinecap="round">
        {warpXs
          .filter((x) => x !== overWarpX)
          .map((x) => (
            <line key={x} x1={x} x2={x} y1={warpTop} y2={warpBottom} />
          ))}
      </g>
      <path
        d={weftPath}
        mask={`url(#${weftMask})`}
        stroke="var(--color-thread)"
        strokeWidth={weftWidth}
        strokeLinejoin="round"
        strokeLinecap="round"
      />
      <line
        x1={overWarpX}
        x2={overWarpX}
        y1={warpTop}
        y2={warpBottom}
        stroke="var(--color-primary)"
        strokeWidth={warpWidth}
        strokeLinecap="round"
      />
    </svg>
  );
}
