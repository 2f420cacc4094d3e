// The daily ten questions for a signed-in learner: fetched on every opening, recorded once a day.
import { ReadingStem } from "@/studyCore/answer/ReadingStem";
import { useState } from "react";
import { listeningItem, readingItem, usePublishPageContext } from "@/content/pageContext/pageContext";
import { translate } from "@/i18n/translate";
import { Button, Card, useOnOpen } from "@/kit";
import { EmptyStateCard } from "@/kit/empty-state/empty-state-card";
import { studyRecord } from "@/record/studyRecord";
import type { PageId } from "@/shell/navigation/pageIds";
import { useAppState } from "@/shell/store/appStore";
import { GradeBar } from "@/studyCore/answer/GradeBar";
import { ListeningQuestionView } from "@/studyCore/answer/listening/ListeningViews";
import { QuestionCard } from "@/studyCore/answer/QuestionCard";
import { SignInRequiredError, dailyTestId, gradedOn, type DailySet } from "@/practice/banks";
import type { PracticeServices } from "@/practice/practiceServices";
import { gradeAndRecord } from "@/practice/recordTest";
import { emitSignalOnce } from "@/telemetry/telemetry";

export interface DailyScreenProps {
  services: Pick<PracticeServices, "loadDailySet">;
  signIn(): Promise<void>;
  /** False in a build without the service settings: sign-in cannot work, and the card says why. */
  signInAvailable: boolean;
  onNavigate?: (page: PageId) => void;
  /** Once per date, when a loaded set has items; by default the usage signal. */
  onOpened?: (date: string) => void;
}

type Load = { phase: "loading" } | { phase: "failed" } | { phase: "quiet" } | { phase: "loaded"; set: DailySet };

export function DailyScreen(props: DailyScreenProps) {
  const { account, accountBusy } = useAppState();
  if (!account)
    return (
      <EmptyStateCard
        testId="daily-signin"
        icon="☀️"
        title={translate("無料アカウントで、毎日 10 問")}
        description={translate(
          "サインインすると、審査済みの問題（読解と AI 音声のリスニング・写真描写・応答問題）が毎日 10 問届きます。連続記録もつけられます。",
        )}
        actions={[
          {
            label: accountBusy ? translate("ブラウザでサインイン中…") : translate("Google でサインイン"),
            testId: "daily-signin-button",
            onClick: accountBusy || !props.signInAvailable ? undefined : () => void props.signIn(),
          },
        ]}
        note={
          !props.signInAvailable && (
            <p data-testid="daily-signin-unavailable" className="text-xs text-muted-foreground">
              {translate("このビルドにはサービスの設定がないため、サインインは使えません。")}
            </p>
          )
        }
      />
    );
  return <DailyQuestions {...props} key={account.id} />;
}

const reportOpened = (date: string) => emitSignalOnce(`daily:${date}`, "daily_opened", {});

function DailyQuestions({ services, onNavigate, onOpened = reportOpened }: DailyScreenProps) {
  const [load, setLoad] = useState<Load>({ phase: "loading" });
  const [gradedToday, setGradedToday] = useState(false);
  const [answers, setAnswers] = useState<Record<string, string>>({});
  const [result, setResult] = useState<{ correct: number; total: number; skipped: number } | null>(null);
  const [dismissed, setDismissed] = useState(false);
  const [busy, setBusy] = useState(false);

  async function fetchSet() {
    setLoad({ phase: "loading" });
    setAnswers({});
    setResult(null);
    try {
      const set = await services.loadDailySet();
      const events = await studyRecord()
        .readAll()
        .catch(() => []);
      setGradedToday(gradedOn(events, set.date));
      setLoad({ phase: "loaded", set });
      if (set.items.length > 0) onOpened(set.date);
    } catch (failure) {
      setLoad({ phase: failure instanceof SignInRequiredError ? "quiet" : "failed" });
    }
  }

  useOnOpen(() => {
    void fetchSet();
  });

  const set = load.phase === "loaded" ? load.set : null;
  const graded = result !== null;
  const inviting = set !== null && set.provisional && !gradedToday && !graded && !dismissed && set.items.length > 0;
  usePublishPageContext(
    set && !inviting
      ? {
          mode: "practice",
          items: set.items.map((item, index) => {
            const state = { n: index + 1, picked: answers[item.question.id] ?? null, graded };
            return item.kind === "listening" ? listeningItem(item.question, state) : readingItem(item.question, state);
          }),
        }
      : null,
  );

  async function grade() {
    if (!set || busy) return;
    setBusy(true);
    const questions = set.items.map((item) => item.question);
    const { grading } = await gradeAndRecord("daily", {
      questions,
      answers,
      testId: dailyTestId(set.date),
      recordResult: !gradedToday,
    });
    setResult({
      correct: grading.correctCount,
      total: grading.answeredCount,
      skipped: questions.length - grading.answeredCount,
    });
    setGradedToday(true);
    setBusy(false);
  }

  const choose = (id: string) => (key: string) => setAnswers((current) => ({ ...current, [id]: key }));

  return (
    <div data-testid="daily" className="flex flex-col gap-4">
      <p className="text-sm leading-relaxed">
        {translate(
          "審査済みの問題が毎日 10 問届きます（読解 5 問 ＋ AI 音声のリスニング 5 問。写真描写・応答問題も含みます）。日本時間 0 時に入れ替わります。",
        )}
      </p>
      {load.phase === "loading" && (
        <p data-testid="daily-loading" className="text-sm text-muted-foreground">
          {translate("今日の問題を準備しています…")}
        </p>
      )}
      {load.phase === "failed" && (
        <Card className="flex flex-col items-start gap-3 p-5">
          <p data-testid="daily-error" className="text-sm text-destructive">
            {translate("今日の問題を取得できませんでした。ネットワークを確認して、もう一度お試しください。")}
          </p>
          <Button data-testid="daily-reload" onClick={() => void fetchSet()}>
            {translate("再読み込み")}
          </Button>
        </Card>
      )}
      {set && gradedToday && (
        <p data-testid="daily-done-badge" className="text-sm font-bold text-success-text">
          {translate("✅ 今日の 10 問は完了しています（解き直しは記録されません）")}
        </p>
      )}
      {inviting && (
        <Card data-testid="daily-diagnostic-invite" className="flex flex-col gap-3 p-5">
          <h2 className="text-base font-bold">{translate("まず診断で、あなたに合う 10 問に")}</h2>
          <p className="text-sm leading-relaxed">
            {translate(
              "診断を受けると、今日の 10 問があなたのレベルに合わせた問題になります。診断の前は、やさしめの問題を中心に出します。",
            )}
          </p>
          <div className="flex flex-wrap gap-2">
            <Button data-testid="daily-go-diagnostic" onClick={() => onNavigate?.("diagnostic")}>
              {translate("診断を受ける")}
            </Button>
            <Button data-testid="daily-try" variant="outline" onClick={() => setDismissed(true)}>
              {translate("とりあえず解く")}
            </Button>
          </div>
        </Card>
      )}
      {set && !inviting && set.items.length > 0 && (
        <>
          <ol data-testid="daily-questions" className="flex list-none flex-col gap-4">
            {set.items.map((item, index) => (
              <li key={item.question.id}>
                <Card className="flex flex-col gap-3 p-5">
                  <span className="text-xs font-bold text-muted-foreground">
                    {`${index + 1}. `}
                    {item.kind === "reading" && `Part ${item.question.part}`}
                  </span>
                  {item.kind === "listening" ? (
                    <ListeningQuestionView
                      question={item.question}
                      selected={answers[item.question.id]}
                      onChoose={choose(item.question.id)}
                      graded={graded}
                      prefix="daily"
                      surface="daily"
                    />
                  ) : (
                    <>
                      <ReadingStem stem={item.question.stem} />
                      <QuestionCard
                        question={item.question}
                        selected={answers[item.question.id]}
                        onChoose={choose(item.question.id)}
                        graded={graded}
                        testIdPrefix="daily-choice"
                        report={{ surface: "daily", part: item.question.part }}
                      />
                    </>
                  )}
                </Card>
              </li>
            ))}
          </ol>
          {!graded && (
            <GradeBar
              testId="daily-grade"
              answered={Object.keys(answers).length}
              total={set.items.length}
              busy={busy}
              onGrade={() => void grade()}
              skippedNote={translate("未回答の問題は記録せずに採点します（今日の分は 1 回だけ記録されます）。")}
            />
          )}
        </>
      )}
      {set && result && (
        <Card data-testid="daily-result" className="flex flex-col gap-2 p-5">
          <p className="text-base font-bold">
            {translate("{correct}/{total} 正解", { correct: result.correct, total: result.total })}
            {result.skipped > 0 && translate("（未回答 {skipped} 問は記録していません）", { skipped: result.skipped })}
          </p>
          <p className="text-sm">{translate("おつかれさまでした。明日また新しい 10 問が届きます。")}</p>
          {set.provisional && (
            <div data-testid="daily-result-diagnostic" className="flex flex-wrap items-center gap-3 text-sm">
              {translate("診断を受けると、明日からはあなたのレベルに合わせた 10 問になります。")}
              <Button data-testid="daily-result-go-diagnostic" size="sm" onClick={() => onNavigate?.("diagnostic")}>
                {translate("診断を受ける")}
              </Button>
            </div>
          )}
        </Card>
      )}
    </div>
  );
}
