import { useCallback, useEffect, useRef, useState } from "react";
import { studyRecord } from "@/record/studyRecord";
import { answerTiming } from "@/studyCore/answer/answerTiming";
import { recordAnswers } from "@/studyCore/answer/recordAnswers";
import { loadReviewQueue } from "./loadReviewQueue";
import { newReviewItemGraded } from "@/studyCore/reviewEvents";
import type { ReviewItem } from "./schedule";

export interface ReviewCounts {
  held: number;
  deferred: number;
  doneToday: number;
  limit: number;
}

export interface ReviewResult {
  correct: number;
  total: number;
  skipped: number;
}

export interface ReviewSession {
  /** `failed`: the study record could not be read, which is not the same as nothing to review. */
  phase: "loading" | "failed" | "ready";
  items: ReviewItem[];
  counts: ReviewCounts;
  dropped: number;
  answers: Record<string, string>;
  result: ReviewResult | null;
  grading: boolean;
  load(): void;
  choose(questionId: string, key: string): void;
  grade(): Promise<void>;
}

const NO_COUNTS: ReviewCounts = { held: 0, deferred: 0, doneToday: 0, limit: 0 };

export function useReviewSession(): ReviewSession {
  const [phase, setPhase] = useState<ReviewSession["phase"]>("loading");
  const [items, setItems] = useState<ReviewItem[]>([]);
  const [counts, setCounts] = useState<ReviewCounts>(NO_COUNTS);
  const [dropped, setDropped] = useState(0);
  const [answers, setAnswers] = useState<Record<string, string>>({});
  const [result, setResult] = useState<ReviewResult | null>(null);
  const [grading, setGrading] = useState(false);
  // State updates land only after a render; a second press in the same moment must see the first.
  const gradingNow = useRef(false);
  const latestLoad = useRef(0);

  const load = useCallback(() => {
    const token = ++latestLoad.current;
    setPhase("loading");
    loadReviewQueue().then(
      ({ review, droppedIds }) => {
        if (token !== latestLoad.current) return;
        setItems(review.items);
        setCounts({ held: review.held, deferred: review.deferred, doneToday: review.doneToday, limit: review.limit });
        setDropped(droppedIds.length);
        setAnswers({});
        setResult(null);
        setPhase("ready");
      },
      (error: unknown) => {
        if (token !== latestLoad.current) return;
        console.error("復習の読み込みに失敗しました", error);
        setPhase("failed");
      },
    );
  }, []);

  useEffect(() => {
    // Reading the record is the outside work; its first step shows the loading phase.
    // eslint-disable-next-line react-hooks/set-state-in-effect
    load();
    return () => {
      latestLoad.current += 1;
    };
  }, [load]);

  const choose = useCallback(
    (questionId: string, key: string) => {
      if (result || gradingNow.current) return;
      setAnswers((current) => ({ ...current, [questionId]: key }));
    },
    [result],
  );

  const grade = useCallback(async () => {
    if (result || gradingNow.current) return;
    gradingNow.current = true;
    setGrading(true);
    try {
      const questions = items.map((item) => item.question);
      for (const question of questions) {
        const choice = answers[question.id];
        if (choice !== undefined) answerTiming.reportGraded("review", question, choice);
      }
      await recordAnswers("review", questions, answers);
      let correct = 0;
      for (const question of questions) {
        const chosen = answers[question.id];
        if (chosen === undefined) continue;
        const right = chosen === question.answer;
        if (right) correct += 1;
        try {
          await studyRecord().append(newReviewItemGraded(question.id, right));
        } catch (error) {
          console.error("復習の採点の記録に失敗しました", error);
        }
      }
      const answered = questions.filter((question) => answers[question.id] !== undefined).length;
      setResult({ correct, total: questions.length, skipped: questions.length - answered });
    } finally {
      gradingNow.current = false;
      setGrading(false);
    }
  }, [answers, items, result]);

  return { phase, items, counts, dropped, answers, result, grading, load, choose, grade };
}
