import { translate } from "@/i18n/translate";
import { Button, Card } from "@/kit";
import { EmptyStateCard } from "@/kit/empty-state/empty-state-card";
import type { PageId } from "@/shell/navigation/pageIds";
import { toeicLr } from "@/studyCore/examDefinition";
import { RecordErrorCard } from "@/studyCore/recordView/RecordErrorCard";
import { RecordLoadingCard } from "@/studyCore/recordView/RecordLoadingCard";
import { useStudyRecord } from "@/studyCore/recordView/useStudyRecord";
import { answerFacts } from "@/studyCore/statistics/answerFacts";
import { progressSummary } from "@/studyCore/statistics/progressSummary";
import { skillStats, weakSkills } from "@/studyCore/statistics/skillStats";
import { partLabel, percentText } from "./progressFormat";
import { ScoreSparkline } from "./ScoreSparkline";
import { StatTile } from "./StatTile";

/** The results so far: score trend, counts, weak skills, reported results and per-part accuracy. */
export function ProgressScreen({ onNavigate }: { onNavigate?: (page: PageId) => void }) {
  const record = useStudyRecord();
  if (record.phase === "failed") {
    return (
      <div data-testid="progress">
        <RecordErrorCard testId="progress-error" error={record.error} onRetry={record.retry} />
      </div>
    );
  }
  if (record.phase === "loading") {
    return (
      <div data-testid="progress">
        <RecordLoadingCard testId="progress-loading" />
      </div>
    );
  }

  const summary = progressSummary(record.events);
  const go = (page: PageId) => (onNavigate ? () => onNavigate(page) : undefined);
  if (summary.testsGraded === 0 && summary.reportedScores.length === 0) {
    return (
      <div data-testid="progress">
        <EmptyStateCard
          icon="📊"
          title={translate("まだ採点データがありません")}
          description={translate(
            "診断テストやドリルを解くと、推定スコアの推移や Part 別の正答率がここに積み上がります。まずは診断で今の実力を測りましょう。",
          )}
          actions={[
            { label: translate("診断をはじめる"), testId: "progress-go-diagnostic", onClick: go("diagnostic") },
            { label: translate("学習ドリルへ"), testId: "progress-go-study", onClick: go("study") },
          ]}
        />
      </div>
    );
  }

  const weak = weakSkills(skillStats(toeicLr, answerFacts(record.events)));
  const latest = summary.latestScore;
  return (
    <div data-testid="progress" className="flex flex-col gap-4">
      <p className="text-sm text-muted-foreground">
        {translate("これまでの学習の積み上げです (診断・ドリルの記録から自動集計)。")}
      </p>

      {latest && (
        <Card data-testid="progress-score" className="flex flex-col gap-2 p-5">
          <span className="text-xs text-muted-foreground">{translate("最新の推定スコア")}</span>
          <span className="text-2xl font-bold">
            {translate("目安 {low}〜{high} 点", { low: latest.low, high: latest.high })}
          </span>
          <ScoreSparkline points={summary.scoreHistory} />
          {summary.scoreHistory.length >= 2 && (
            <span className="text-xs text-muted-foreground">
              {translate("推定スコア (mid) の推移 · {length} 回分", { length: summary.scoreHistory.length })}
            </span>
          )}
        </Card>
      )}

      <div className="grid gap-3" style={{ gridTemplateColumns: "repeat(auto-fit, minmax(130px, 1fr))" }}>
        <StatTile
          label={translate("採点した回数")}
          value={translate("{testsGraded} 回", { testsGraded: summary.testsGraded })}
          testId="progress-tests"
        />
        <StatTile
          label={translate("解いた設問数")}
          value={translate("{questionsAnswered} 問", { questionsAnswered: summary.questionsAnswered })}
          testId="progress-questions"
        />
        <StatTile
          label={translate("総合正答率")}
          value={summary.overallAccuracy === null ? "—" : percentText(summary.overallAccuracy)}
          testId="progress-accuracy"
        />
      </div>
      <p data-testid="progress-counting" className="text-xs text-muted-foreground">
        {translate("「わからない」と答えた問題と未回答の問題は、設問数にも正答率にも数えていません。")}
      </p>

      {weak.length > 0 && (
        <Card data-testid="progress-weak" className="flex flex-col gap-2 p-5">
          <h2 className="text-sm font-bold">{translate("いま弱い観点")}</h2>
          {weak.map((skill) => (
            <div key={`${skill.part}-${skill.skill}`} className="text-sm">
              {`Part ${skill.part}・${translate(skill.label)}`}{" "}
              <span className="text-xs text-muted-foreground">
                {translate("正答率 {pct}（直近 {n} 問）", {
                  pct: percentText(skill.accuracy ?? 0),
                  n: skill.recentAnswered,
                })}
              </span>
            </div>
          ))}
          {onNavigate && (
            <Button
              size="sm"
              className="self-start"
              data-testid="progress-go-weakness"
              onClick={() => onNavigate("weakness")}
            >
              {translate("弱点ドリルへ")}
            </Button>
          )}
        </Card>
      )}

      {summary.reportedScores.length > 0 && (
        <Card data-testid="progress-reported" className="flex flex-col gap-2 p-5">
          <h2 className="text-sm font-bold">{translate("受験履歴（実測スコア）")}</h2>
          {[...summary.reportedScores].reverse().map((result) => (
            <div
              key={result.ts + result.score}
              data-testid="progress-reported-item"
              className="flex justify-between text-sm"
            >
              <span>
                {translate(result.kind === "official" ? "公式" : "模試")}
                {result.takenOn ? ` · ${result.takenOn}` : ""}
              </span>
              <span className="font-bold">{translate("{score} 点", { score: result.score })}</span>
            </div>
          ))}
        </Card>
      )}

      {summary.partAccuracy.length > 0 && (
        <Card data-testid="progress-parts" className="flex flex-col gap-3 p-5">
          <h2 className="text-sm font-bold">{translate("直近の診断 · Part 別正答率")}</h2>
          {summary.partAccuracy.map(({ part, accuracy }) => (
            <div key={part} data-testid={`progress-part-${part}`} className="flex flex-col gap-1">
              <div className="flex justify-between text-sm">
                <span>{partLabel(part)}</span>
                <span>{percentText(accuracy)}</span>
              </div>
              <div className="h-1.5 overflow-hidden rounded-full bg-muted">
                <div className="h-full rounded-full bg-primary" style={{ width: percentText(accuracy) }} />
              </div>
            </div>
          ))}
        </Card>
      )}
    </div>
  );
}
