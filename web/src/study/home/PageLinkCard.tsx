import type { ReactNode } from "react";
import { Card } from "@/kit";

interface PageLinkCardProps {
  testId: string;
  glyph: string;
  /** The button's tooltip: where it leads. */
  hint: string;
  label: ReactNode;
  action: string;
  onClick: () => void;
}

/** A card that is one wide button leading to another page: glyph, a line of text, the action. */
export function PageLinkCard({ testId, glyph, hint, label, action, onClick }: PageLinkCardProps) {
  return (
    <Card>
      <button
        type="button"
        data-testid={testId}
        title={hint}
        onClick={onClick}
        className="flex w-full items-center gap-3 rounded-lg p-4 text-left hover:bg-muted"
      >
        <span aria-hidden className="text-2xl">
          {glyph}
        </span>
        <span data-testid={`${testId}-text`} className="flex-1 text-sm font-medium">
          {label}
        </span>
        <span className="text-sm text-primary">{action}</span>
      </button>
    </Card>
  );
}
