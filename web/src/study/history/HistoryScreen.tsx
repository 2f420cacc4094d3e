import type { ReactNode } from "react";
import { ReadingStem } from "@/studyCore/answer/ReadingStem";
import { translate } from "@/i18n/translate";
import { Card } from "@/kit";
import { EmptyStateCard } from "@/kit/empty-state/empty-state-card";
import type { PageId } from "@/shell/navigation/pageIds";
import { QuestionCard } from "@/studyCore/answer/QuestionCard";
import { partLabel, percentText, shortTime } from "@/study/progress/progressFormat";
import { RecordErrorCard } from "@/studyCore/recordView/RecordErrorCard";
import { RecordLoadingCard } from "@/studyCore/recordView/RecordLoadingCard";
import { useStudyRecord } from "@/studyCore/recordView/useStudyRecord";
import {
  curriculumHistory,
  diagnosticHistory,
  goalHistory,
  retrospectiveHistory,
  type CurriculumHistoryEntry,
  type DiagnosticHistoryEntry,
} from "./historyEntries";

const ignoreChoice = () => {};

/** The record reread in time order, newest first: diagnostics, retrospectives, goals and curricula. */
export function HistoryScreen({ onNavigate }: { onNavigate?: (page: PageId) => void }) {
  const record = useStudyRecord();
  const intro = <p className="text-sm text-muted-foreground">{translate("これまでの記録を読み返せます。")}</p>;
  if (record.phase === "failed") {
    return (
      <div data-testid="history" className="flex flex-col gap-4">
        <RecordErrorCard testId="history-error" error={record.error} onRetry={record.retry} />
      </div>
    );
  }
  if (record.phase === "loading") {
    return (
      <div data-testid="history" className="flex flex-col gap-4">
        {intro}
        <RecordLoadingCard testId="history-loading" />
      </div>
    );
  }

  const diagnostics = diagnosticHistory(record.events);
  const retros = retrospectiveHistory(record.events);
  const goals = goalHistory(record.events);
  const curricula = curriculumHistory(record.events);
  const go = (page: PageId) => (onNavigate ? () => onNavigate(page) : undefined);

  if (diagnostics.length + retros.length + goals.length + curricula.length === 0) {
    return (
      <div data-testid="history">
        <EmptyStateCard
          testId="history-empty"
          icon="📜"
          title={translate("まだ記録がありません")}
          description={translate(
            "診断の結果、立てた目標、カリキュラム、ふりかえりがここに時系列で残り、あとから読み返せます。",
          )}
          actions={[
            { label: translate("診断をはじめる"), testId: "history-go-diagnostic", onClick: go("diagnostic") },
            { label: translate("学習サイクルへ"), testId: "history-go-sprint", onClick: go("sprint") },
          ]}
        />
      </div>
    );
  }

  return (
    <div data-testid="history" className="flex flex-col gap-5">
      {intro}
      {diagnostics.length > 0 && (
        <Section testId="history-diagnostics" heading={translate("📝 診断の履歴")}>
          {diagnostics.map((entry) => (
            <DiagnosticCard key={`${entry.diagnosticId}-${entry.ts}`} entry={entry} />
          ))}
        </Section>
      )}
      {retros.length > 0 && (
        <Section testId="history-retros" heading={translate("🔁 学習サイクルのふりかえり")}>
          {retros.map((entry, index) => (
            <Card key={index} data-testid="history-retro-item" className="flex flex-col gap-1 p-4 text-sm">
              <span className="text-xs text-muted-foreground">{shortTime(entry.ts)}</span>
              <RetroLine label={translate("よかった点")} colour="text-success-text" text={entry.keep} />
              <RetroLine label={translate("課題")} colour="text-destructive" text={entry.problem} />
              <RetroLine label={translate("次に試すこと")} colour="text-primary" text={entry.try} />
            </Card>
          ))}
        </Section>
      )}
      {goals.length > 0 && (
        <Section testId="history-goals" heading={translate("🎯 目標の変遷")}>
          <Card className="flex flex-col gap-2 p-4">
            {goals.map((entry, index) => (
              <div key={index} data-testid="history-goal-item" className="flex justify-between gap-3 text-sm">
                <span className="font-bold">{translate("{targetScore} 点", { targetScore: entry.targetScore })}</span>
                <span className="text-muted-foreground">
                  {translate("期限 {deadline} · 設定 {date}", { deadline: entry.deadline, date: shortTime(entry.ts) })}
                </span>
              </div>
            ))}
          </Card>
        </Section>
      )}
      {curricula.length > 0 && (
        <Section testId="history-curricula" heading={translate("🗺️ カリキュラムの履歴")}>
          {curricula.map((entry, index) => (
            <CurriculumCard key={index} entry={entry} />
          ))}
        </Section>
      )}
    </div>
  );
}

function Section({ testId, heading, children }: { testId: string; heading: string; children: ReactNode }) {
  return (
    <section data-testid={testId} className="flex flex-col gap-2">
      <h2 className="text-base font-bold">{heading}</h2>
      {children}
    </section>
  );
}

function RetroLine({ label, colour, text }: { label: string; colour: string; text: string }) {
  return (
    <div>
      <span className={`font-bold ${colour}`}>{label}</span> {text}
    </div>
  );
}

function DiagnosticCard({ entry }: { entry: DiagnosticHistoryEntry }) {
  // As on the progress screen, a "don't know" is not an answer: it counts in neither figure.
  const unknown = entry.questions.filter((question) => question.userChoice === null).length;
  return (
    <Card data-testid={`history-diag-${entry.diagnosticId}`} className="flex flex-col gap-1 p-4 text-sm">
      <span className="font-bold">
        {translate("目安 {low}〜{high} 点", { low: entry.band.low, high: entry.band.high })}
      </span>
      <span className="text-xs text-muted-foreground">
        {translate("{date} · 正答 {correctCount}/{answeredCount}", {
          date: shortTime(entry.ts),
          correctCount: entry.correctCount,
          answeredCount: entry.answeredCount - unknown,
        })}
        {unknown > 0 && translate("（「わからない」{count} 問は数えていません）", { count: unknown })}
      </span>
      {entry.partAccuracy.length > 0 && (
        <span className="text-xs">
          {entry.partAccuracy.map(({ part, accuracy }) => `${partLabel(part)} ${percentText(accuracy)}`).join(" / ")}
        </span>
      )}
      <details className="mt-1">
        <summary
          data-testid={`history-diag-${entry.diagnosticId}-toggle`}
          className="cursor-pointer text-xs text-primary"
        >
          {translate("問題と自分の回答を見る")}
        </summary>
        <ol className="mt-2 flex list-none flex-col gap-4 p-0">
          {entry.questions.map((question, index) => (
            <li key={index} className="flex flex-col gap-1.5">
              <span className="text-xs text-muted-foreground">
                {index + 1}. Part {question.part}
              </span>
              <ReadingStem stem={question.stem} />
              <QuestionCard
                question={{
                  id: `${entry.diagnosticId}-${index}`,
                  choices: question.choices,
                  answer: question.answer,
                  explanation: question.explanation,
                }}
                selected={question.userChoice ?? undefined}
                onChoose={ignoreChoice}
                graded
                testIdPrefix={`histq-${entry.diagnosticId}`}
              />
            </li>
          ))}
        </ol>
      </details>
    </Card>
  );
}

function CurriculumCard({ entry }: { entry: CurriculumHistoryEntry }) {
  return (
    <Card data-testid="history-curriculum-item" className="flex flex-col gap-1 p-4 text-sm">
      <span className="font-bold">{translate("目標 {targetScore} 点", { targetScore: entry.targetScore })}</span>
      <span className="text-xs text-muted-foreground">
        {translate("{date} · {sprintCount} サイクル · 重点 Part {parts}", {
          date: shortTime(entry.ts),
          sprintCount: entry.sprintCount,
          parts: entry.focusParts.join(", "),
        })}
      </span>
      <details className="mt-1">
        <summary data-testid="history-curriculum-toggle" className="cursor-pointer text-xs text-primary">
          {translate("内容を見る")}
        </summary>
        <ol className="mt-2 flex list-decimal flex-col gap-1 pl-5">
          {entry.sprints.map((sprint, index) => (
            <li key={index}>
              <span className="font-bold">Part {sprint.focusPart}</span>
              {` — ${sprint.goal}`}
              {sprint.taskLabels.length > 0 && (
                <span className="text-muted-foreground">{`（${sprint.taskLabels.join(" / ")}）`}</span>
              )}
            </li>
          ))}
        </ol>
      </details>
    </Card>
  );
}
