// Listening practice per part: downloaded questions with recorded audio first, then questions made on
// this computer (parts 1 and 2) or the built-in ones (parts 3 and 4), none served twice in one visit
// while unserved ones remain.
import { useRef, useState } from "react";
import { listeningContent, listeningPartNames } from "@/content";
import { listeningItem, usePublishPageContext } from "@/content/pageContext/pageContext";
import { loadLocalListening, pickListening } from "@/content/pools";
import type { ListeningQuestion } from "@/content/schemas";
import { markText, translate } from "@/i18n/translate";
import { aiCallOptions } from "@/ai/readiness";
import { aiErrorText } from "@/aiSetup/blockReason";
import { appStore, useAppState } from "@/shell/store/appStore";
import { Button, Card, useOnOpen } from "@/kit";
import { randomId } from "@/record/eventRecord";
import { studyRecord } from "@/record/studyRecord";
import { dataFiles } from "@/shell/files/files";
import { GradeBar } from "@/studyCore/answer/GradeBar";
import { ListeningQuestionView, ListeningSetView } from "@/studyCore/answer/listening/ListeningViews";
import { learnerLevel, levelForScore } from "@/studyCore/statistics/learnerLevel";
import type { PracticeServices } from "@/practice/practiceServices";
import { focusParts, isListeningPart } from "@/practice/focusParts";
import { IMPORTING_TEXT } from "@/practice/practiceDraw";
import { gradeAndRecord, recordTestGenerated } from "@/practice/recordTest";

export const LISTENING_PARTS = [1, 2, 3, 4] as const;

const DOWNLOADED_READY = markText("AI 音声のダウンロード問題を用意しました。「▶ 再生」ボタンで聞いてみましょう");

const missingTexts = {
  build: markText(
    "Part {part} の問題は、このビルドでは使えません（ダウンロード問題を届けるサービスの設定がありません）。Part 3・4 で練習しましょう。",
  ),
  signIn: markText(
    "Part {part} の問題は、サインインすると届くダウンロード問題に入っています。サインインするまでは Part 3・4 で練習しましょう。",
  ),
  notYet: markText("Part {part} のダウンロード問題はまだ届いていません。少し待ってから、もう一度お試しください。"),
};

/** Why part 1 or 2 has nothing to play: what the learner can do about it depends on the build and the account. */
export function missingListeningText(
  part: number,
  where: { downloadsInBuild: boolean; signedIn: boolean; syncing: boolean },
): string {
  if (!where.downloadsInBuild) return translate(missingTexts.build, { part });
  if (!where.signedIn) return translate(missingTexts.signIn, { part });
  return where.syncing ? translate(IMPORTING_TEXT) : translate(missingTexts.notYet, { part });
}

/** Singles per test: five for part 2, four otherwise; or two sets. */
export const listeningCounts = (part: number) => ({ sets: 2, singles: part === 2 ? 5 : 4 });

/** The part a visit starts on, from the learner's course. */
export function startingPart(course: string | null): number {
  if (course === "foundation") return 1;
  if (course === "starter") return 2;
  return 3;
}

/**
 * The part a visit opens on: the first of the curriculum's listening focus parts, the course's
 * part, then parts 1 to 4, that has questions to play. Parts 3 and 4 always have the built-in ones.
 */
export async function openingPart(
  preferred: readonly number[],
  hasQuestions: (part: number) => Promise<boolean>,
): Promise<number> {
  for (const part of new Set([...preferred, ...LISTENING_PARTS]))
    if (part >= 3 || (await hasQuestions(part))) return part;
  return 3;
}

/** Consecutive questions of one set form one group, as the picker hands them out. */
export function groupQuestions(questions: readonly ListeningQuestion[]): ListeningQuestion[][] {
  const groups: ListeningQuestion[][] = [];
  for (const question of questions) {
    const last = groups.at(-1);
    if (last && question.setId !== undefined && last[0].setId === question.setId) last.push(question);
    else groups.push([question]);
  }
  return groups;
}

interface Test {
  part: number;
  questions: ListeningQuestion[];
  testId: string;
}

export interface ListeningScreenProps {
  services: Pick<PracticeServices, "bankListening">;
  /** False in a build that can never download questions: no service settings, or no sign-in. */
  downloadsInBuild: boolean;
}

export function ListeningScreen({ services, downloadsInBuild }: ListeningScreenProps) {
  const { account, orbContent } = useAppState();
  const served = useRef(new Set<string>());
  const chosen = useRef(false);
  const [part, setPart] = useState(3);
  const [test, setTest] = useState<Test | null>(null);
  const [answers, setAnswers] = useState<Record<string, string>>({});
  const [result, setResult] = useState<{ correct: number; total: number; skipped: number } | null>(null);
  const [status, setStatus] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  // The built-in questions, read once when the screen opens and held while it is open, so preparing
  // a test does not wait for the table to be read again.
  const builtIn = useRef<Promise<ListeningQuestion[]> | null>(null);
  const builtInQuestions = () =>
    (builtIn.current ??= listeningContent().catch((failure: unknown) => {
      builtIn.current = null;
      throw failure;
    }));

  // The downloaded and the locally made questions of a part; parts 3 and 4 have no local ones.
  async function playable(part: number) {
    const [downloaded, local] = await Promise.all([
      services.bankListening(part),
      part <= 2 ? loadLocalListening(dataFiles, part) : [],
    ]);
    return { downloaded, local };
  }

  useOnOpen(() => {
    builtInQuestions().catch(() => {});
    void studyRecord()
      .readAll()
      .then((events) => {
        const preferred = [
          ...focusParts(events).filter(isListeningPart),
          startingPart(learnerLevel(events, levelForScore)?.course ?? null),
        ];
        return openingPart(preferred, async (candidate) => {
          const { downloaded, local } = await playable(candidate);
          return downloaded.length + local.length > 0;
        });
      })
      .then((opening) => {
        if (!chosen.current) setPart(opening);
      })
      .catch(() => {});
  });

  function choosePart(next: number) {
    chosen.current = true;
    setPart(next);
    setTest(null);
    setAnswers({});
    setResult(null);
    setStatus("");
    setError(null);
  }

  async function prepare() {
    if (busy) return;
    setBusy(true);
    setTest(null);
    setAnswers({});
    setResult(null);
    setError(null);
    setStatus("");
    try {
      const { downloaded, local } = await playable(part);
      const candidates = [...downloaded, ...local];
      let questions: ListeningQuestion[];
      if (candidates.length > 0) {
        questions = pickListening(candidates, part, listeningCounts(part), served.current, Math.random);
        setStatus(
          downloaded.length > 0
            ? translate(DOWNLOADED_READY)
            : translate("準備できました（端末で作った問題）。「▶ 再生」ボタンで聞いてみましょう"),
        );
      } else if (part <= 2) {
        setError(
          missingListeningText(part, { downloadsInBuild, signedIn: account !== null, syncing: orbContent.syncing }),
        );
        return;
      } else {
        questions = pickListening(await builtInQuestions(), part, listeningCounts(part), served.current, Math.random);
        if (questions.length === 0) throw new Error("同梱リスニングが空です");
        setStatus(translate("準備できました。「▶ 再生」ボタンで聞いてみましょう"));
      }
      for (const question of questions) served.current.add(question.id);
      const testId = randomId();
      recordTestGenerated(testId, `l-${part}`, part, questions.length);
      setTest({ part, questions, testId });
    } catch (failure) {
      setError(
        aiErrorText(
          failure,
          translate(
            "リスニング問題の準備に失敗しました。サインイン状態とネットワークを確認して、もう一度お試しください。",
          ),
          aiCallOptions(appStore.get()).model,
        ),
      );
    } finally {
      setBusy(false);
    }
  }

  const graded = result !== null;
  usePublishPageContext(
    test
      ? {
          mode: "practice",
          items: test.questions.map((question, index) =>
            listeningItem(question, { n: index + 1, picked: answers[question.id] ?? null, graded }),
          ),
        }
      : null,
  );

  async function grade() {
    if (!test || graded) return;
    const { grading } = await gradeAndRecord("listening", { questions: test.questions, answers, testId: test.testId });
    setResult({
      correct: grading.correctCount,
      total: grading.answeredCount,
      skipped: test.questions.length - grading.answeredCount,
    });
  }

  const choose = (id: string, key: string) => setAnswers((current) => ({ ...current, [id]: key }));
  const groups = test ? groupQuestions(test.questions) : [];
  const firstNumbers = groups.map(
    (_, index) => 1 + groups.slice(0, index).reduce((sum, group) => sum + group.length, 0),
  );
  return (
    <div data-testid="listening" className="flex flex-col gap-4">
      <p className="text-sm leading-relaxed">
        {translate(
          "リスニング — 「▶ 再生」ボタンで音声を再生します（台本は採点後に開きます）。「シャドーイング」をオンにすると、聞いた後に同じ長さの無音がはさまり、復唱の練習ができます。用意した AI 音声があればそれを、無ければ端末の読み上げを使います。",
        )}
      </p>
      <div role="tablist" className="flex flex-wrap gap-2">
        {LISTENING_PARTS.map((tab) => (
          <Button
            key={tab}
            role="tab"
            size="sm"
            aria-selected={tab === part}
            variant={tab === part ? "default" : "outline"}
            data-testid={`listening-part-${tab}`}
            onClick={() => choosePart(tab)}
          >
            {translate("Part {part}・{partName}", {
              part: tab,
              partName: translate(listeningPartNames[tab] ?? ""),
            })}
          </Button>
        ))}
      </div>
      <div className="flex flex-wrap items-center gap-3">
        <Button data-testid="listening-generate" aria-busy={busy} onClick={() => void prepare()}>
          {translate("リスニングを用意する")}
        </Button>
        <span data-testid="listening-status" className="text-sm text-muted-foreground">
          {status}
        </span>
      </div>
      {error && (
        <p data-testid="listening-error" className="text-sm text-destructive">
          {error}
        </p>
      )}
      {test && (
        <div data-testid="listening-questions" className="flex flex-col gap-4">
          {groups.map((group, index) => {
            const first = firstNumbers[index];
            return (
              <Card key={group[0].id} className="flex flex-col gap-3 p-5">
                {group.length > 1 ? (
                  <ListeningSetView
                    questions={group}
                    answers={answers}
                    onChoose={choose}
                    graded={graded}
                    prefix="listening"
                    surface="listening"
                    firstNumber={first}
                  />
                ) : (
                  <ListeningQuestionView
                    question={group[0]}
                    selected={answers[group[0].id]}
                    onChoose={(key) => choose(group[0].id, key)}
                    graded={graded}
                    prefix="listening"
                    surface="listening"
                  />
                )}
              </Card>
            );
          })}
        </div>
      )}
      {test && !graded && (
        <GradeBar
          testId="listening-grade"
          answered={Object.keys(answers).length}
          total={test.questions.length}
          onGrade={() => void grade()}
        />
      )}
      {result && (
        <p data-testid="listening-result" className="text-base font-bold">
          {translate("結果: {correct}/{total} 正解（読み上げた文と解説を確認しよう）", {
            correct: result.correct,
            total: result.total,
          })}
          {result.skipped > 0 && translate("（未回答 {skipped} 問は記録していません）", { skipped: result.skipped })}
        </p>
      )}
    </div>
  );
}
