import { useEffect, useLayoutEffect, useRef } from "react";

/** While mounted, every Escape key-down in the window calls the newest `onEscape`. */
export function EscapeListener({ onEscape }: { onEscape: () => void }) {
  const latest = useRef(onEscape);
  useLayoutEffect(() => {
    latest.current = onEscape;
  });
  useEffect(() => {
    const listener = (event: KeyboardEvent) => {
      if (event.key === "Escape") latest.current();
    };
    window.addEventListener("keydown", listener);
    return () => window.removeEventListener("keydown", listener);
  }, []);
  return null;
}
