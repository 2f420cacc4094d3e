import { translate } from "@/i18n/translate";
import { Card } from "@/kit";

/** Stands in for a screen's figures until the study record has been read, so none is computed from nothing. */
export function RecordLoadingCard({ testId }: { testId: string }) {
  return (
    <Card data-testid={testId} role="status" aria-busy="true" className="p-5 text-sm text-muted-foreground">
      {translate("学習記録を読み込んでいます…")}
    </Card>
  );
}
