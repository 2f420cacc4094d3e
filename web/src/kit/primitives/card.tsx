import type { ComponentProps } from "react";
import { cn } from "@/kit/cn";

export function Card({ className, ...props }: ComponentProps<"div">) {
  return (
    <div className={cn("rounded-lg border border-border bg-surface text-foreground shadow-sm", className)} {...props} />
  );
}
Card.displayName = "Card";
