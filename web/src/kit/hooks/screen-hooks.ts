import { useEffect, useLayoutEffect, useState, type DependencyList, type EffectCallback } from "react";

// Thin wrappers so screens and chat components read alike.

export const useScreenState = useState;

/** Runs once when the screen opens; the returned cleanup runs when it closes. */
export function useOnOpen(effect: EffectCallback): void {
  // The caller's effect is meant to see the first render only.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  useEffect(effect, []);
}

/** A layout effect with its dependency list first, so a long effect body reads last. */
export function useLayoutEffectOn(deps: DependencyList, effect: EffectCallback): void {
  // The caller names the dependencies; this wrapper only puts them first.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  useLayoutEffect(effect, deps);
}
