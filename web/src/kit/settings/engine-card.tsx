import type { ReactNode } from "react";
import { cn } from "@/kit/cn";
import { useSettingsText } from "./settings-texts";
import { StatusBadge, statusToneVariants, type StatusTone } from "./status-badge";

export type EngineBadge = "checking" | "notFound" | "loggedOut" | "ready" | "unavailable" | "limited";

const badgeKeys: Record<EngineBadge, string> = {
  checking: "badgeChecking",
  notFound: "badgeNotFound",
  loggedOut: "badgeLoggedOut",
  ready: "badgeReady",
  unavailable: "badgeUnavailable",
  limited: "badgeLimited",
};

interface EngineCardProps {
  tone: StatusTone;
  testId: string;
  glyph: ReactNode;
  name: string;
  badge: EngineBadge;
  role: string;
  source?: string;
  via?: string;
  detail: string;
  children?: ReactNode;
}

/** The card of one AI tool: its name, state badge, role, where it comes from and what it is doing. */
export function EngineCard({ tone, testId, glyph, name, badge, role, source, via, detail, children }: EngineCardProps) {
  const text = useSettingsText();
  return (
    <section className={cn("vu-settings-card vu-engine", statusToneVariants({ tone }))} data-testid={testId}>
      <div className="vu-engine-head">
        <span className="vu-engine-glyph" aria-hidden>
          {glyph}
        </span>
        <div className="vu-engine-title">
          <div>
            <strong>{name}</strong>
            <StatusBadge tone={tone} label={text(badgeKeys[badge])} testId={`${testId}-badge`} />
          </div>
          <div className="vu-muted">{source ? `${role} · ${source}` : role}</div>
          {via && (
            <div className="vu-muted vu-small" data-testid={`${testId}-via`}>
              {via}
            </div>
          )}
        </div>
      </div>
      <p className="vu-engine-detail" data-testid={`${testId}-detail`}>
        {detail}
      </p>
      {children}
    </section>
  );
}
