// Types of cues.mjs for the page's tests.
export type CueItem = {
  table: string;
  id: string;
  k: number;
  keyIndex: number;
  longestIndex: number;
  glossIndex: number;
  /** Per cue, the option it singles out, or -1. */
  pointers: Record<string, number>;
  group: string;
  position: number;
  wrong: number;
  explained: number;
};

export type CueFigure = {
  name: string;
  label: string;
  value: number;
  of?: number;
  low: number;
  high: number;
  mean: number;
  inside: boolean;
};

type QuestionLike = {
  id: string;
  part?: number;
  stem: string;
  script?: string;
  skill?: string;
  choices: { key: string; text: string }[];
  answer: string;
};

export const DATA_DIR: string;
export function passageOf(stem: string): string;
export function contentWords(text: string): Set<string>;
export function cueItem(
  table: string,
  question: QuestionLike & { explanation?: string },
  group: string,
  position: number,
): CueItem;
export function loadTables(): {
  tables: Map<string, CueItem[]>;
  listening: unknown[];
  reading: unknown[];
  placement: unknown[];
};
export const CHANCE_METHOD: { rounds: number; seed: number };
export function cueFigures(items: CueItem[], options?: { rounds?: number; seed?: number }): CueFigure[];
export function explanationCoverage(items: CueItem[]): {
  wrong: number;
  explained: number;
  complete: number;
  items: number;
};
export function placementOverlap(content: ReturnType<typeof loadTables>): {
  shared: { id: string; area: string; practiceId: string; sentence: string }[];
  similar: { id: string; area: string; practiceId: string; share: number }[];
  sharedPassages: string[][];
};
