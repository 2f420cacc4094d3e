import { useEffect, useLayoutEffect, useState, type DependencyList, type EffectCallback } from "react";

// Thin wrappers so screens and chat components read alike.

export const useScreenState = useState;

/** Runs once when the screen opens; the returned cleanup runs when it closes. */
export function useOnOpen(effect: EffectCallback): void {
  useEffect(effect, []);
}

/** A layout effect with its dependency list first, so a long effect body reads last. */
export function useLayoutEffectOn(deps: DependencyList, effect: EffectCallback): void {
  useLayoutEffect(effect, deps);
}
