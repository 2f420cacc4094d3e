// Types of plan.mjs for the page's tests.
export type Sex = "female" | "male";

export type Voice = { engine: "festival" | "flite"; name: string; sex: Sex; accent: string; stretch: number };

export type Segment = { voice: string; text: string; pause: number };

export type AudioItem = { id: string; file: string; segments: Segment[]; text: string };

export type Manifest = Record<string, { file: string; text: string }>;

export type Content = {
  listening: { part: number; questions: Record<string, unknown>[] }[];
  placement: { area: string; question: Record<string, unknown> }[];
  shadowing: { id: string; turns: { speaker: string; text: string }[] }[];
  drills: { id: string; en: string }[];
};

export const VOICES: Record<string, Voice>;
export const PAUSE: Record<"turn" | "letter" | "response" | "end", number>;
export function textHash(text: string): string;
export function sexOfSpeaker(label: string): Sex | null;
export function sexOfNarrator(text: string): Sex | null;
export function castSpeakers(speakers: string[], seed: string, firstSex?: Sex): Map<string, string>;
export function loadContent(): Content;
export function readManifest(): Manifest;
export function audioItems(content: Content): AudioItem[];
export function manifestOf(items: AudioItem[]): Manifest;
export function staleIds(items: AudioItem[], manifest: Manifest): { missing: string[]; changed: string[] };
