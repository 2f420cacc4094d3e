import { listeningItem, readingItem, type PageContext } from "@/content/pageContext/pageContext";
import { groupReviewUnits } from "./queue";
import { hasSound } from "@/studyCore/reviewEvents";
import type { ReviewItem } from "./schedule";

/** The review's questions as the tutor sees them, numbered as the screen shows them; none without questions. */
export function reviewPageContext(
  items: ReviewItem[],
  answers: Record<string, string>,
  graded: boolean,
): PageContext | null {
  if (items.length === 0) return null;
  const shown = groupReviewUnits(items).flat();
  return {
    mode: "practice",
    items: shown.map(({ question }, index) => {
      const state = { n: index + 1, picked: answers[question.id], graded };
      return hasSound(question) ? listeningItem(question, state) : readingItem(question, state);
    }),
  };
}
