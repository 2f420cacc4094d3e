// @vitest-environment jsdom
import type { Theme } from "@/shell/store/appState";
import { applyTheme } from "./theme";

test("the system theme follows the OS scheme only while the learner keeps it", () => {
  let osDark = true;
  const listeners: Array<() => void> = [];
  window.matchMedia = () =>
    ({
      get matches() {
        return osDark;
      },
      addEventListener: (_type: string, listener: () => void) => listeners.push(listener),
    }) as unknown as MediaQueryList;
  let chosen: Theme = "system";
  const root = document.documentElement;

  applyTheme("system", () => chosen);
  expect(root.dataset.theme).toBe("dark");
  applyTheme("light", () => chosen);
  expect(root.dataset.theme).toBe("light");
  expect(listeners).toHaveLength(1);

  osDark = false;
  chosen = "system";
  listeners[0]();
  expect(root.dataset.theme).toBe("light");

  osDark = true;
  chosen = "light";
  listeners[0]();
  expect(root.dataset.theme).toBe("light");
  chosen = "system";
  listeners[0]();
  expect(root.dataset.theme).toBe("dark");
});
