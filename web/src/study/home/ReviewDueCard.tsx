import { useEffect, useState } from "react";
import { translate } from "../../i18n/translate";
import { Card } from "../../kit";
import type { PageId } from "../../shell/frame/navigationTable";
import { loadReviewQueue } from "../review/loadReviewQueue";
import type { ReviewQueue } from "../review/queue";

/** The day's review, shown only while questions are due; a failed load hides it. */
export function ReviewDueCard({ onNavigate }: { onNavigate?: (page: PageId) => void }) {
  const [queue, setQueue] = useState<ReviewQueue | null>(null);
  useEffect(() => {
    let open = true;
    loadReviewQueue().then(
      ({ review }) => open && setQueue(review),
      () => {},
    );
    return () => {
      open = false;
    };
  }, []);
  if (!queue || queue.items.length === 0) return null;
  return (
    <Card>
      <button
        type="button"
        data-testid="home-review-due"
        title={translate("復習ページへ")}
        onClick={() => onNavigate?.("review")}
        className="flex w-full items-center gap-3 rounded-lg p-4 text-left hover:bg-muted"
      >
        <span aria-hidden className="text-2xl">
          📖
        </span>
        <span data-testid="home-review-due-text" className="flex-1 text-sm font-medium">
          {translate("今日の復習 {count} 問（1 日 {limit} 問まで）", { count: queue.items.length, limit: queue.limit })}
        </span>
        <span className="text-sm text-primary">{translate("復習する →")}</span>
      </button>
    </Card>
  );
}
