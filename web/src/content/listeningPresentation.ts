import type { ListeningQuestion } from "./schemas";

type Spoken = Pick<ListeningQuestion, "part" | "script" | "choices">;

export type ListeningPartRules = { showImage: boolean; showStem: boolean; hideChoiceText: boolean };

export function listeningPartRules(part: number): ListeningPartRules {
  return { showImage: part === 1, showStem: part === 3 || part === 4, hideChoiceText: part === 1 || part === 2 };
}

/** Names shown per listening part; Japanese texts that double as translation keys. */
export const listeningPartNames: Record<number, string> = { 1: "写真描写", 2: "応答", 3: "会話", 4: "説明文" };

/** What the audio player reads out: in parts 1 and 2 the choices are heard, not read. */
export function spokenText(question: Spoken): string {
  const choices = question.choices.map((choice) => `${choice.key}. ${choice.text}`).join(" ");
  if (question.part === 1) return choices;
  if (question.part === 2) return `${question.script} ${choices}`;
  return question.script;
}

/** The script revealed after grading, with the heard choices written out in parts 1 and 2. */
export function shownScript(question: Spoken): string {
  const choices = question.choices.map((choice) => `(${choice.key}) ${choice.text}`).join("\n");
  if (question.part === 1) return choices;
  if (question.part === 2) return `${question.script}\n${choices}`;
  return question.script;
}
