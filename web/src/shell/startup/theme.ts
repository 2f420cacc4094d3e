import type { Theme } from "@/shell/store/appState";

type ThemeSource = () => Theme;

let schemeWatched = false;

function darkSchemeQuery(): MediaQueryList | null {
  return typeof window !== "undefined" && typeof window.matchMedia === "function"
    ? window.matchMedia("(prefers-color-scheme: dark)")
    : null;
}

/**
 * Sets the root's `data-theme`, resolving "system" through the OS colour scheme. `currentTheme` tells,
 * when the OS scheme changes later, whether the learner still follows the system.
 */
export function applyTheme(theme: Theme, currentTheme: ThemeSource): void {
  if (typeof document === "undefined") return;
  const query = darkSchemeQuery();
  const dark = theme === "dark" || (theme === "system" && query !== null && query.matches);
  document.documentElement.dataset.theme = dark ? "dark" : "light";
  if (query !== null && !schemeWatched) {
    schemeWatched = true;
    query.addEventListener("change", () => {
      if (currentTheme() === "system") applyTheme("system", currentTheme);
    });
  }
}
