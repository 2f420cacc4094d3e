export { MarkdownView } from "./markdown-view";
export type { AppLinks } from "./app-links";
