import { translate } from "@/i18n/translate";
import { EmptyStateCard } from "@/kit/empty-state/empty-state-card";

/** Shown instead of a screen's figures when the study record cannot be read. */
export function RecordErrorCard({ testId, error, onRetry }: { testId: string; error: string; onRetry: () => void }) {
  return (
    <EmptyStateCard
      testId={testId}
      icon="⚠️"
      title={translate("学習記録を読み込めませんでした")}
      description={`${translate("記録は消えていません。もう一度読み込んでください。")} (${error})`}
      actions={[{ label: translate("もう一度読み込む"), testId: `${testId}-retry`, onClick: onRetry }]}
    />
  );
}
