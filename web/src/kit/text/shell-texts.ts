import { KitTexts } from "./kit-text";

export const useShellText = KitTexts(
  "shell",
  {
    guest: "ゲスト",
    settings: "設定…",
    logOut: "ログアウト",
    resize: "サイドバーの幅",
    collapse: "サイドバーを畳む",
    collapseWithShortcut: "サイドバーを畳む（⌘B）",
    open: "サイドバーを開く",
    openWithShortcut: "サイドバーを開く（⌘B）",
    signedOut: "サインインしていません",
  },
  {
    guest: "Guest",
    settings: "Settings…",
    logOut: "Sign out",
    resize: "Sidebar width",
    collapse: "Collapse sidebar",
    collapseWithShortcut: "Collapse sidebar (⌘B)",
    open: "Open sidebar",
    openWithShortcut: "Open sidebar (⌘B)",
    signedOut: "Not signed in",
  },
);
