import { useRef, type KeyboardEvent, type PointerEvent } from "react";
import { useShellText } from "@/kit/text/shell-texts";
import { sidebarKeyStep } from "./sidebar-width";

type SidebarResizerProps = {
  width: number;
  min: number;
  max: number;
  defaultWidth: number;
  onPreview: (width: number) => void;
  onCommit: (width: number) => void;
};

/**
 * The sidebar starts at the window's left edge, so the pointer's x is the proposed width.
 * The handle does not clamp: its owner limits previews and commits.
 */
export function SidebarResizer({ width, min, max, defaultWidth, onPreview, onCommit }: SidebarResizerProps) {
  const text = useShellText();
  const dragging = useRef(false);

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    event.preventDefault();
    event.currentTarget.focus();
    event.currentTarget.setPointerCapture(event.pointerId);
    dragging.current = true;
  };
  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    if (dragging.current) onPreview(event.clientX);
  };
  const onPointerUp = (event: PointerEvent<HTMLDivElement>) => {
    if (!dragging.current) return;
    dragging.current = false;
    event.currentTarget.releasePointerCapture(event.pointerId);
    onCommit(event.clientX);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const step = { ArrowLeft: -sidebarKeyStep, ArrowRight: sidebarKeyStep }[event.key];
    if (step === undefined) return;
    event.preventDefault();
    onCommit(width + step);
  };

  return (
    <div
      className="vu-resizer"
      role="separator"
      tabIndex={0}
      aria-orientation="vertical"
      aria-label={text("resize")}
      aria-valuenow={width}
      aria-valuemin={min}
      aria-valuemax={max}
      data-testid="sidebar-resizer"
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerUp}
      onKeyDown={onKeyDown}
      onDoubleClick={() => onCommit(defaultWidth)}
    />
  );
}
