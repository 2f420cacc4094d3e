import type { ReactNode } from "react";
import { Button } from "@/kit/primitives/button";
import { Card } from "@/kit/primitives/card";

export interface EmptyStateAction {
  label: string;
  testId?: string;
  onClick?: () => void;
}

interface EmptyStateCardProps {
  icon: ReactNode;
  title: string;
  description: string;
  actions?: EmptyStateAction[];
  /** A line under the actions, for example why the main one cannot be used here. */
  note?: ReactNode;
  testId?: string;
}

/** A centred card for a screen with nothing to show; the first action is the main one. */
export function EmptyStateCard({ icon, title, description, actions = [], note, testId }: EmptyStateCardProps) {
  return (
    <Card
      data-testid={testId}
      className="mx-auto flex max-w-[520px] flex-col items-center gap-3 px-8 py-10 text-center"
    >
      <div className="text-4xl leading-none" aria-hidden>
        {icon}
      </div>
      <h2 className="text-lg font-bold">{title}</h2>
      <p className="text-sm leading-relaxed text-muted-foreground">{description}</p>
      {actions.length > 0 && (
        <div className="mt-2 flex flex-wrap justify-center gap-2">
          {actions.map((action, index) => (
            <Button
              key={action.label}
              variant={index === 0 ? "default" : "outline"}
              data-testid={action.testId}
              disabled={!action.onClick}
              onClick={action.onClick}
            >
              {action.label}
            </Button>
          ))}
        </div>
      )}
      {note}
    </Card>
  );
}
