import type { ReactNode } from "react";

type AppFrameProps = {
  collapsed: boolean;
  sidebarWidth: number;
  /** With a rail width, a collapsed sidebar stays as an icon rail instead of disappearing. */
  railWidth?: number;
  sidebar: ReactNode;
  children: ReactNode;
};

export function AppFrame({ collapsed, sidebarWidth, railWidth, sidebar, children }: AppFrameProps) {
  const form = !collapsed ? "open" : railWidth === undefined ? "collapsed" : "rail";
  const columns = { open: `${sidebarWidth}px 1fr`, rail: `${railWidth}px 1fr`, collapsed: "1fr" }[form];
  return (
    <div className="vu-app" data-sidebar={form} style={{ gridTemplateColumns: columns }}>
      {form !== "collapsed" && sidebar}
      {children}
    </div>
  );
}
