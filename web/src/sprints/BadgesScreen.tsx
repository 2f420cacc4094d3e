// XP and the twenty badges, with how far each open badge still is.
import { translate } from "@/i18n/translate";
import { Card, cn } from "@/kit";
import { nowTimeText } from "@/shell/clock/timeText";
import { RecordErrorCard } from "@/studyCore/recordView/RecordErrorCard";
import { RecordLoadingCard } from "@/studyCore/recordView/RecordLoadingCard";
import { useStudyRecord } from "@/studyCore/recordView/useStudyRecord";
import { gamificationSummary, type Badge } from "./gamification";

/** Width of a badge's progress bar in percent: at most 100, 0 for a target of 0. */
export function progressWidth(progress: Badge["progress"]): number {
  if (progress.target <= 0) return 0;
  return Math.min(100, Math.round((progress.current / progress.target) * 100));
}

function BadgeCard({ badge }: { badge: Badge }) {
  return (
    <Card data-testid={`badge-${badge.id}`} data-earned={badge.earned} className="flex flex-col gap-1 p-4">
      <div className="flex items-center gap-2">
        <span className={cn("text-2xl", !badge.earned && "opacity-50 grayscale")} aria-hidden="true">
          {badge.icon}
        </span>
        <span className="font-semibold">{translate(badge.label)}</span>
        <span className="ml-auto text-xs">{badge.earned ? translate("獲得済み ✅") : translate("未獲得 🔒")}</span>
      </div>
      <p className="m-0 text-xs text-muted-foreground">{translate(badge.description)}</p>
      {!badge.earned && (
        <div className="flex items-center gap-2 text-xs">
          <div className="h-1.5 flex-1 overflow-hidden rounded bg-muted">
            <div className="h-full bg-primary" style={{ width: `${progressWidth(badge.progress)}%` }} />
          </div>
          <span>
            {badge.progress.current} / {badge.progress.target}
          </span>
        </div>
      )}
    </Card>
  );
}

export function BadgesScreen() {
  const record = useStudyRecord();
  if (record.phase === "failed")
    return <RecordErrorCard testId="badges-error" error={record.error} onRetry={record.retry} />;
  if (record.phase === "loading") return <RecordLoadingCard testId="badges-loading" />;

  const summary = gamificationSummary(record.events, nowTimeText());
  const categories = [...new Set(summary.badges.map((badge) => badge.category))];
  const next = summary.nextBadge;
  return (
    <div data-testid="badges" className="flex flex-col gap-4">
      <p className="m-0 text-sm text-muted-foreground">
        {translate(
          "学習を進めると XP が貯まり、条件を満たすとバッジを獲得できます。未獲得のバッジは「あと何で解禁されるか」を表示します。",
        )}
      </p>
      <Card data-testid="badges-summary" className="flex flex-wrap items-center gap-4 p-4">
        <span data-testid="badges-xp" className="text-lg font-bold">
          {"⭐ XP "}
          {summary.xp}
        </span>
        <span data-testid="badges-count">
          {translate("🏅 バッジ {earnedCount} / {totalCount}", {
            earnedCount: summary.earnedCount,
            totalCount: summary.totalCount,
          })}
        </span>
        {next && (
          <span data-testid="badges-next" className="text-sm text-muted-foreground" style={{ whiteSpace: "pre" }}>
            {translate("次に狙える: {icon}  {label} — {description}", {
              icon: next.icon,
              label: translate(next.label),
              description: translate(next.description),
            })}
          </span>
        )}
      </Card>
      {categories.map((category) => {
        const badges = summary.badges.filter((badge) => badge.category === category);
        return (
          <section key={category} data-testid={`badge-cat-${category}`} className="flex flex-col gap-2">
            <h3 className="m-0 text-sm font-bold">
              {translate(category)} {badges.filter((badge) => badge.earned).length} / {badges.length}
            </h3>
            <div className="grid gap-3" style={{ gridTemplateColumns: "repeat(auto-fill, minmax(240px, 1fr))" }}>
              {badges.map((badge) => (
                <BadgeCard key={badge.id} badge={badge} />
              ))}
            </div>
          </section>
        );
      })}
    </div>
  );
}

/** Home's short view of XP and badges; it reads the record on its own, and home shows a failed read. */
export function GamificationCard({ onNavigate }: { onNavigate?: (page: "badges") => void }) {
  const record = useStudyRecord();
  if (record.phase !== "ready") return null;
  const summary = gamificationSummary(record.events, nowTimeText());
  const next = summary.nextBadge;
  return (
    <Card>
      <button
        type="button"
        data-testid="home-gamification"
        title={translate("バッジの詳細を見る")}
        onClick={() => onNavigate?.("badges")}
        className="flex w-full flex-wrap items-center gap-3 rounded-lg p-4 text-left text-sm hover:bg-muted"
      >
        <span className="font-bold">
          {"⭐ XP "}
          {summary.xp}
        </span>
        <span>
          {translate("🏅 バッジ {earnedCount} / {totalCount}", {
            earnedCount: summary.earnedCount,
            totalCount: summary.totalCount,
          })}
        </span>
        {next && (
          <span className="text-muted-foreground" style={{ whiteSpace: "pre" }}>
            {translate("次: {icon}  {label}", { icon: next.icon, label: translate(next.label) })}
          </span>
        )}
        <span className="ml-auto text-primary">{translate("バッジを見る →")}</span>
      </button>
    </Card>
  );
}
