import type { ReactNode } from "react";
import { cn } from "@/kit/cn";
import { useSettingsText } from "./settings-texts";

export interface SettingsSection {
  id: string;
  label: string;
  render: () => ReactNode;
}

interface SettingsPageProps {
  sections: SettingsSection[];
  current: string;
  onSection: (id: string) => void;
}

/** One section at a time beside the list of sections; the page header names the page. */
export function SettingsPage({ sections, current, onSection }: SettingsPageProps) {
  const text = useSettingsText();
  const shown = sections.find((section) => section.id === current) ?? sections[0];
  return (
    <div className="vu-settings-page" role="region" aria-label={text("title")} data-testid="settings">
      <div className="vu-settings-layout">
        <nav className="vu-settings-nav" aria-label={text("sections")} data-testid="settings-nav">
          {sections.map((section) => {
            const on = section.id === shown.id;
            return (
              <button
                key={section.id}
                type="button"
                className={cn(on && "on")}
                aria-current={on ? "page" : undefined}
                data-testid={`settings-nav-${section.id}`}
                onClick={() => onSection(section.id)}
              >
                {section.label}
              </button>
            );
          })}
        </nav>
        <section className="vu-settings-section" data-testid="settings-section" data-section={shown.id}>
          <h3 className="vu-settings-section-title" data-testid="settings-section-title">
            {shown.label}
          </h3>
          {shown.render()}
        </section>
      </div>
    </div>
  );
}
