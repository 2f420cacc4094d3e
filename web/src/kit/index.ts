export { cn } from "./cn";
export { KitTextProvider, KitTexts, type KitOverrides, type KitTable, type KitTextFunction } from "./text/kit-text";
export { platformOf, shortcutText, type Platform } from "./text/platform";
export { Card } from "./primitives/card";
export { Button, buttonVariants, type ButtonProps } from "./primitives/button";
export { Input } from "./primitives/input";
export { useExternalState, type ExternalSource } from "./hooks/use-external-state";
export { useElapsedSeconds } from "./hooks/use-elapsed-seconds";
export { useScreenState, useOnOpen, useLayoutEffectOn } from "./hooks/screen-hooks";
export { AppFrame } from "./frame/app-frame";
export { Sidebar } from "./frame/sidebar";
export { SidebarToggle } from "./frame/sidebar-toggle";
export { SidebarNav, type NavItem, type NavSection } from "./frame/sidebar-nav";
export { SidebarResizer } from "./frame/sidebar-resizer";
export { AccountFooter, type FooterUser, type SignInAction } from "./frame/account-footer";
export { EscapeListener } from "./frame/escape-listener";
export { matchesShortcut, sidebarShortcut, type Shortcut } from "./frame/shortcut";
export { initialOf } from "./frame/initial";
export {
  clampSidebarWidth,
  sidebarDefaultWidth,
  sidebarKeyStep,
  sidebarMaxWidth,
  sidebarMinWidth,
} from "./frame/sidebar-width";
export { themeChoices, type ThemeChoice } from "./frame/theme-choices";
export { LogoMark } from "./brand/logo-mark";
export { Wordmark } from "./brand/wordmark";
// The Markdown view and the guide's chat panel are imported from their own modules
// ("@/kit/markdown/markdown-view", "@/kit/guide/chat/guide-chat-panel"): an export here would put the
// Markdown parser into the page's first script, which only the screens that show them need.
export { OutsideLinkOpener, type OpenOutside } from "./markdown/outside-link-opener";
export type { AppLinks } from "./markdown/app-links";
export * from "./guide";
export { EmptyStateCard, type EmptyStateAction } from "./empty-state/empty-state-card";
export { SettingsPage, type SettingsSection } from "./settings/settings-page";
export { SettingsCard } from "./settings/settings-card";
export { EngineCard, type EngineBadge } from "./settings/engine-card";
export { StatusBadge, statusToneVariants, type StatusTone } from "./settings/status-badge";
export { ThemeSwitch } from "./settings/theme-switch";
