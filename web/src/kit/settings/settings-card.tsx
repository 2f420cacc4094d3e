import type { ReactNode } from "react";
import { cn } from "@/kit/cn";

interface SettingsCardProps {
  title: ReactNode;
  aside?: ReactNode;
  testId: string;
  className?: string;
  children?: ReactNode;
}

export function SettingsCard({ title, aside, testId, className, children }: SettingsCardProps) {
  const heading = <h3>{title}</h3>;
  return (
    <section className={cn("vu-settings-card", className)} data-testid={testId}>
      {aside ? (
        <div className="vu-settings-card-head">
          {heading}
          {aside}
        </div>
      ) : (
        heading
      )}
      {children}
    </section>
  );
}
