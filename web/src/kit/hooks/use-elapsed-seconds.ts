import { useEffect, useState } from "react";

/** Whole seconds since `active` turned true; 0 while it is false. */
export function useElapsedSeconds(active: boolean): number {
  const [count, setCount] = useState({ active, seconds: 0 });
  // Turning on or off starts again from 0 in the same render.
  if (count.active !== active) setCount({ active, seconds: 0 });
  useEffect(() => {
    if (!active) return;
    const timer = setInterval(() => setCount((known) => ({ ...known, seconds: known.seconds + 1 })), 1000);
    return () => clearInterval(timer);
  }, [active]);
  return count.active === active ? count.seconds : 0;
}
