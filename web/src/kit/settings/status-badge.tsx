import { cva, type VariantProps } from "class-variance-authority";
import { cn } from "@/kit/cn";

/** The tones a settings badge or engine card takes: ready, a warning, or neither. */
export const statusToneVariants = cva("", {
  variants: { tone: { ready: "ready", warn: "warn", off: "" } },
  defaultVariants: { tone: "off" },
});

export type StatusTone = NonNullable<VariantProps<typeof statusToneVariants>["tone"]>;

export function StatusBadge({ tone, label, testId }: { tone: StatusTone; label: string; testId?: string }) {
  return (
    <span className={cn("vu-status-badge", statusToneVariants({ tone }))} data-testid={testId}>
      {label}
    </span>
  );
}
