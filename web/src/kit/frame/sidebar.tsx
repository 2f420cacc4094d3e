import type { ReactNode } from "react";
import { cn } from "@/kit/cn";
import { SidebarToggle } from "./sidebar-toggle";

type SidebarProps = {
  brand: ReactNode;
  rail?: boolean;
  onCollapse: () => void;
  onOpen?: () => void;
  children?: ReactNode;
};

export function Sidebar({ brand, rail = false, onCollapse, onOpen, children }: SidebarProps) {
  return (
    <aside className={cn("vu-sidebar", rail && "vu-rail")} data-testid="sidebar">
      <div className="vu-side-head">
        {rail ? (
          <SidebarToggle action="open" onClick={onOpen ?? onCollapse} />
        ) : (
          <>
            {brand}
            <SidebarToggle action="collapse" onClick={onCollapse} />
          </>
        )}
      </div>
      {children}
    </aside>
  );
}
