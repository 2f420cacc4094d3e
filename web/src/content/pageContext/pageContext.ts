// The questions on the learner's screen, published by the screen that shows them so the tutor can talk
// about "this question". One screen publishes at a time; closing it clears the context.
import { useEffect } from "react";
import { createObservableStore } from "@/shell/store/observableStore";

export interface PageContextItem {
  label: string;
  passage?: string;
  question: string;
  choices: string[];
  picked?: string;
  answer: string;
  explanation?: string;
  status: "unanswered" | "answered" | "graded";
}

export interface PageContext {
  /** `test` while the placement test measures the learner: the tutor gives neither answers nor hints. */
  mode: "practice" | "test";
  items: PageContextItem[];
}

export const pageContextStore = createObservableStore<PageContext | null>(null);

/** Publishes whenever the context's JSON text changes; clears it when the screen closes. */
export function usePublishPageContext(context: PageContext | null): void {
  const text = JSON.stringify(context);
  useEffect(() => {
    pageContextStore.set(JSON.parse(text) as PageContext | null);
  }, [text]);
  useEffect(() => () => pageContextStore.set(null), []);
}

/** The fields of a question that the tutor is shown; stored questions of every kind have them. */
export interface ContextQuestion {
  part: number;
  stem: string;
  choices: { key: string; text: string }[];
  answer: string;
  explanation?: string | null;
  script?: string | null;
}

export interface ItemState {
  /** The question's number on the screen, from 1. */
  n: number;
  picked?: string | null;
  graded: boolean;
}

const bracketed = (key: string) => `(${key})`;

function status({ picked, graded }: ItemState): PageContextItem["status"] {
  if (graded) return "graded";
  return picked ? "answered" : "unanswered";
}

function common(question: ContextQuestion, state: ItemState) {
  return {
    ...(state.picked ? { picked: bracketed(state.picked) } : {}),
    answer: bracketed(question.answer),
    ...(typeof question.explanation === "string" ? { explanation: question.explanation } : {}),
    status: status(state),
  };
}

export function readingItem(question: ContextQuestion, state: ItemState): PageContextItem {
  return {
    label: `問 ${state.n}・Part ${question.part}`,
    question: question.stem,
    choices: question.choices.map((choice) => `${bracketed(choice.key)} ${choice.text}`),
    ...common(question, state),
  };
}

const PHOTO_QUESTION = "(写真描写: 写真を見て、音声で流れる 4 つの描写から選ぶ。写真はあなたには見えない)";
const RESPONSE_QUESTION = "(応答: 音声で流れる発言に対して、音声で流れる 3 つの応答から選ぶ)";

/**
 * Photo and response questions are heard, not read: until they are graded the tutor sees only the
 * choice keys, so it cannot give away what the learner is meant to pick out by ear.
 */
export function listeningItem(question: ContextQuestion, state: ItemState): PageContextItem {
  const script = question.script ?? "";
  const spoken = question.part === 1 || question.part === 2;
  const fullChoices = question.choices.map((choice) => `${bracketed(choice.key)} ${choice.text}`);
  let passage: string | undefined;
  if (state.graded) {
    const heard = question.part === 1 ? fullChoices : question.part === 2 ? [script, ...fullChoices] : [script];
    passage = `台本:\n${heard.join("\n")}`;
  }
  return {
    label: `問 ${state.n}・Part ${question.part} (リスニング)`,
    ...(passage !== undefined ? { passage } : {}),
    question: question.part === 1 ? PHOTO_QUESTION : question.part === 2 ? RESPONSE_QUESTION : question.stem,
    choices: spoken && !state.graded ? question.choices.map((choice) => bracketed(choice.key)) : fullChoices,
    ...common(question, state),
  };
}
