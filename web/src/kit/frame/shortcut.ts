export type Shortcut = { key: string; shift?: boolean };

type ShortcutEvent = Pick<KeyboardEvent, "key" | "metaKey" | "ctrlKey" | "shiftKey" | "altKey">;

export const sidebarShortcut: Shortcut = { key: "b" };

/** Cmd or Ctrl with the key, Shift exactly as the shortcut says, never Alt. */
export function matchesShortcut(event: ShortcutEvent, shortcut: Shortcut): boolean {
  return (
    (event.metaKey || event.ctrlKey) &&
    event.shiftKey === (shortcut.shift ?? false) &&
    !event.altKey &&
    event.key.toLowerCase() === shortcut.key
  );
}
