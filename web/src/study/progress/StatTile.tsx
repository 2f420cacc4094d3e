import { Card } from "@/kit";

export function StatTile({ label, value, testId }: { label: string; value: string; testId: string }) {
  return (
    <Card className="flex flex-col gap-1 p-4">
      <span className="text-xs text-muted-foreground">{label}</span>
      <span data-testid={testId} className="text-2xl font-bold">
        {value}
      </span>
    </Card>
  );
}
