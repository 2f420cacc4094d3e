import { Button, Card } from "@/kit";
import { translate } from "@/i18n/translate";
import { EmptyStateCard } from "@/kit/empty-state/empty-state-card";
import type { PageId } from "@/shell/navigation/pageIds";
import { GradeBar } from "@/studyCore/answer/GradeBar";
import { RecordLoadingCard } from "@/studyCore/recordView/RecordLoadingCard";
import { usePublishPageContext } from "@/content/pageContext/pageContext";
import { groupReviewUnits } from "./queue";
import { reviewPageContext } from "./reviewPageContext";
import { ReviewUnitView } from "./ReviewUnitView";
import { useReviewSession, type ReviewCounts } from "./useReviewSession";

interface ReviewScreenProps {
  onNavigate?: (page: PageId) => void;
}

/**
 * The day's review: due questions at growing intervals, graded together. The questions on screen are
 * published for the tutor, so the learner can ask about "this question".
 */
export function ReviewScreen({ onNavigate }: ReviewScreenProps) {
  const session = useReviewSession();
  const { phase, items, counts, dropped, answers, result } = session;
  usePublishPageContext(phase === "ready" ? reviewPageContext(items, answers, result !== null) : null);
  const notes = <ReviewNotes counts={counts} dropped={dropped} />;
  const actions = [
    { label: translate("スキマで 1 問解く"), testId: "review-go-quick", onClick: () => onNavigate?.("quick") },
    { label: translate("学習ドリルへ"), testId: "review-go-study", onClick: () => onNavigate?.("study") },
  ];

  if (phase === "failed") {
    return (
      <div data-testid="review">
        <EmptyStateCard
          testId="review-error"
          icon="⚠️"
          title={translate("学習記録を読み込めませんでした")}
          description={translate("復習する問題を確かめられませんでした。もう一度読み込んでください。")}
          actions={[{ label: translate("もう一度読み込む"), testId: "review-retry", onClick: session.load }]}
        />
      </div>
    );
  }

  if (phase === "loading") {
    return (
      <div data-testid="review">
        <RecordLoadingCard testId="review-loading" />
      </div>
    );
  }

  if (items.length === 0) {
    const doneToday = counts.doneToday > 0;
    return (
      <div data-testid="review" className="flex flex-col gap-3">
        <EmptyStateCard
          testId={doneToday ? "review-done-today" : "review-empty"}
          icon={doneToday ? "📖" : "🎉"}
          title={translate(doneToday ? "今日の復習は終わりました" : "今日の復習はありません")}
          description={
            !doneToday
              ? translate(
                  "ドリルや今日の10問などで間違えた問題は、忘れかけた頃（間隔をあけて）ここに出てきます。まずは問題を解いてみましょう。",
                )
              : counts.deferred > 0
                ? translate("1 日 {limit} 問までです。続きは明日出します。", { limit: counts.limit })
                : translate("今日の分はここまでです。解いた問題は、間隔をあけてまた出します。")
          }
          actions={actions}
        />
        {notes}
      </div>
    );
  }

  const units = groupReviewUnits(items);
  const firstNumbers = units.map((_, index) => 1 + units.slice(0, index).reduce((sum, unit) => sum + unit.length, 0));
  const answered = items.filter((item) => answers[item.question.id] !== undefined).length;
  return (
    <div data-testid="review" className="flex flex-col gap-4">
      <p className="text-sm">
        {translate("間違えた問題の復習です。")}
        <span data-testid="review-due-count" className="font-bold">
          {items.length}
        </span>
        {translate(" 問。正解すると次に出るまで間隔が空き、間違えるとまた近いうちに出ます。")}
      </p>
      {notes}
      <Card className="flex flex-col gap-5 p-5">
        <ol data-testid="review-questions" className="flex flex-col gap-6">
          {units.map((unit, index) => (
            <ReviewUnitView
              key={unit[0].question.id}
              unit={unit}
              number={firstNumbers[index]}
              answers={answers}
              onChoose={session.choose}
              graded={result !== null}
            />
          ))}
        </ol>
        {result ? (
          <div data-testid="review-result" className="flex flex-wrap items-center gap-3">
            <span className="font-medium">
              {translate("結果: {correct}/{total} 正解", { correct: result.correct, total: result.total })}
              {result.skipped > 0 &&
                translate("（未回答 {skipped} 問は次回の復習に残ります）", { skipped: result.skipped })}
            </span>
            <Button data-testid="review-continue" onClick={session.load}>
              {translate("次の復習へ")}
            </Button>
          </div>
        ) : (
          <GradeBar
            testId="review-grade"
            answered={answered}
            total={items.length}
            busy={session.grading}
            onGrade={() => void session.grade()}
            skippedNote={translate("未回答の問題は記録せず、次回の復習に残します。")}
          />
        )}
      </Card>
    </div>
  );
}

function ReviewNotes({ counts, dropped }: { counts: ReviewCounts; dropped: number }) {
  return (
    <>
      {counts.deferred > 0 && (
        <p data-testid="review-deferred" className="text-xs text-muted-foreground">
          {translate(
            "復習は 1 日 {limit} 問までです。残りの {count} 問は明日以降に出します（同じ会話の設問はまとめて 1 問と数えます）。",
            { limit: counts.limit, count: counts.deferred },
          )}
        </p>
      )}
      {counts.held > 0 && (
        <p data-testid="review-held" className="text-xs text-muted-foreground">
          {translate("今の帯より難しい {count} 問は、帯が上がったら出します。", { count: counts.held })}
        </p>
      )}
      {dropped > 0 && (
        <p data-testid="review-dropped" className="text-xs text-muted-foreground">
          {translate("この問題は音声がないため、復習から外しました（{count} 問）。", { count: dropped })}
        </p>
      )}
    </>
  );
}
