import type { ReactNode } from "react";
import { cn } from "@/kit/cn";

export type NavItem = { id: string; label: string; icon: ReactNode };
export type NavSection = { title?: string | null; items: NavItem[] };

type SidebarNavProps = {
  sections: NavSection[];
  current: string;
  onSelect: (id: string) => void;
  compact?: boolean;
};

export function SidebarNav({ sections, current, onSelect, compact = false }: SidebarNavProps) {
  return (
    <nav className={cn("vu-nav", compact && "vu-compact")} data-testid="sidebar-nav">
      {sections.map((section, index) => (
        <div className="vu-nav-section" key={section.title || index}>
          {section.title && !compact && <div className="vu-nav-title">{section.title}</div>}
          {section.items.map((item) => {
            const on = item.id === current;
            return (
              <button
                key={item.id}
                type="button"
                className={cn("vu-nav-item", on && "on")}
                aria-current={on ? "page" : undefined}
                aria-label={compact ? item.label : undefined}
                title={compact ? item.label : undefined}
                data-testid={`nav-${item.id}`}
                onClick={() => onSelect(item.id)}
              >
                <span className="vu-nav-icon" aria-hidden>
                  {item.icon}
                </span>
                {!compact && <span className="vu-nav-label">{item.label}</span>}
              </button>
            );
          })}
        </div>
      ))}
    </nav>
  );
}
