export type Platform = "mac" | "windows" | "linux";

/** Only a Mac uses the ⌘ sign; every other system labels the same shortcut with Ctrl. */
export function platformOf(navigatorPlatform: string): Platform {
  if (navigatorPlatform.startsWith("Mac")) return "mac";
  if (navigatorPlatform.startsWith("Win")) return "windows";
  return "linux";
}

export function shortcutText(text: string, platform: Platform): string {
  if (platform === "mac") return text;
  return text.replaceAll("⌘⇧", "Ctrl+Shift+").replaceAll("⌘", "Ctrl+");
}
