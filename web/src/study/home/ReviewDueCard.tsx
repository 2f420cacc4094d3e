import { useEffect, useState } from "react";
import { translate } from "@/i18n/translate";
import type { PageId } from "@/shell/navigation/pageIds";
import { loadReviewQueue } from "@/study/review/loadReviewQueue";
import type { ReviewQueue } from "@/study/review/queue";
import { PageLinkCard } from "./PageLinkCard";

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
    <PageLinkCard
      testId="home-review-due"
      glyph="📖"
      hint={translate("復習ページへ")}
      label={translate("今日の復習 {count} 問（1 日 {limit} 問まで）", {
        count: queue.items.length,
        limit: queue.limit,
      })}
      action={translate("復習する →")}
      onClick={() => onNavigate?.("review")}
    />
  );
}
