import { cn } from "@/kit/cn";

export function StatusBadge({ tone, label, testId }: { tone: string; label: string; testId?: string }) {
  return (
    <span className={cn("vu-status-badge", tone)} data-testid={testId}>
      {label}
    </span>
  );
}
