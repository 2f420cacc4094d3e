import { translate } from "@/i18n/translate";
import { Card } from "@/kit";
import type { PageId } from "@/shell/navigation/pageIds";
import type { LearnerLevel } from "@/studyCore/statistics/learnerLevel";
import { courseLabels } from "./levelTexts";

export function LevelCard({ level, onNavigate }: { level: LearnerLevel; onNavigate?: (page: PageId) => void }) {
  return (
    <Card data-testid="home-level" className="flex flex-col gap-1 p-5">
      <span data-testid="home-level-cefr" className="font-display text-4xl font-bold leading-tight">
        {level.cefr}
      </span>
      <span data-testid="home-level-course" className="text-sm font-bold">
        {translate(courseLabels[level.course] ?? level.course)}
      </span>
      <span data-testid="home-level-detail" className="text-xs text-muted-foreground">
        {translate("TOEIC 推定 {low}〜{high} 点", { low: level.score.low, high: level.score.high })}
      </span>
      <button
        type="button"
        data-testid="home-level-retake"
        onClick={() => onNavigate?.("diagnostic")}
        className="mt-1 self-start text-xs text-primary underline"
      >
        {translate(level.source === "legacy" ? "ライブ診断で測り直す →" : "診断の結果を見る →")}
      </button>
    </Card>
  );
}
