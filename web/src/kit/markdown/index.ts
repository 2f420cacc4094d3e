export { MarkdownView, OutsideLinkOpener, type OpenOutside } from "./markdown-view";
export type { AppLinks } from "./app-links";
