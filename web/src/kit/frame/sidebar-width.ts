export const sidebarMinWidth = 200;
export const sidebarMaxWidth = 420;
export const sidebarDefaultWidth = 200;
/** How far one arrow key moves the resize handle. */
export const sidebarKeyStep = 16;

export function clampSidebarWidth(width: number): number {
  return Math.round(Math.max(sidebarMinWidth, Math.min(sidebarMaxWidth, width)));
}
