import { translate } from "@/i18n/translate";
import { Card, cn } from "@/kit";
import type { Streak } from "@/studyCore/statistics/streak";

export function StreakCard({ streak }: { streak: Streak }) {
  const filled = Math.min(100, Math.round((streak.questionsToday / streak.dailyGoal) * 100));
  return (
    <Card data-testid="home-streak" className="flex flex-col gap-2 p-5">
      <span data-testid="streak-current" className="text-base font-bold">
        {"🔥 "}
        {streak.current > 0
          ? translate("{current}日連続", { current: streak.current })
          : translate("今日から連続記録を始めよう")}
      </span>
      {streak.longest > 0 && (
        <span className="text-xs text-muted-foreground">
          {translate("最長 {longest}日", { longest: streak.longest })}
        </span>
      )}
      <div className="flex items-baseline justify-between gap-2 text-sm">
        <span>{translate("今日のゴール")}</span>
        <span data-testid="streak-goal" className="font-medium">
          {streak.goalMet
            ? translate("達成 ✅")
            : translate("{questionsToday}/{dailyGoal}問（あと {remaining}問）", {
                questionsToday: streak.questionsToday,
                dailyGoal: streak.dailyGoal,
                remaining: streak.dailyGoal - streak.questionsToday,
              })}
        </span>
      </div>
      <div className="h-1.5 overflow-hidden rounded-full bg-muted">
        <div
          data-testid="streak-bar"
          className={cn("h-full rounded-full", streak.goalMet ? "bg-success" : "bg-primary")}
          style={{ width: `${filled}%` }}
        />
      </div>
    </Card>
  );
}
