// The AI conversation's prompts: an English role-play partner for one scene, and the Japanese feedback
// on the learner's English afterwards.
import { markText } from "@/i18n/translate";

export interface RolePlayScenario {
  id: string;
  /** Japanese, translated where it is shown. */
  title: string;
  /** The scene, told to the AI in English. */
  setup: string;
}

export const rolePlayScenarios: RolePlayScenario[] = [
  {
    id: "small-talk",
    title: markText("雑談（天気・週末）"),
    setup: "You are a friendly colleague making casual small talk (weather, weekend plans) by the coffee machine.",
  },
  {
    id: "self-intro",
    title: markText("はじめまして・自己紹介"),
    setup: "You are a new acquaintance at a casual meetup. You are getting to know the learner for the first time.",
  },
  {
    id: "cafe",
    title: markText("カフェ・レストランで注文"),
    setup: "You are a friendly cafe/restaurant server taking the customer's order and making light conversation.",
  },
  {
    id: "shopping",
    title: markText("買い物"),
    setup: "You are a helpful shop assistant in a clothing store helping the customer find what they want.",
  },
  {
    id: "directions",
    title: markText("道を尋ねる"),
    setup: "You are a friendly local on the street. The learner is a tourist asking you for directions.",
  },
  {
    id: "travel",
    title: markText("旅行（ホテル・空港）"),
    setup: "You are a hotel front-desk/airport staff member helping a traveler check in and answering questions.",
  },
  {
    id: "workplace",
    title: markText("職場の会話"),
    setup: "You are a coworker chatting about work, a project, and lunch plans in a relaxed office setting.",
  },
  {
    id: "phone",
    title: markText("電話"),
    setup:
      "You are taking a phone call (e.g., making an appointment or a simple inquiry). Keep it to a natural phone conversation.",
  },
];

export function levelLine(band: number): string {
  if (band === 1)
    return "Use very simple, short English (A2 level). Short sentences, basic high-frequency words. Speak slowly and clearly.";
  if (band === 2) return "Use simple everyday English (B1 level). Short, natural sentences.";
  if (band === 3) return "Use natural conversational English (B2 level), including common idioms, at a normal pace.";
  return "Use natural, fluent English (C1 level) with idioms and nuance, as with a native speaker.";
}

export interface HistoryEntry {
  role: "user" | "assistant";
  text: string;
}

function rules(scenario: RolePlayScenario, band: number): string[] {
  return [
    "You are an English conversation partner for a Japanese learner. Role-play this scene:",
    `Scene: ${scenario.setup}`,
    "",
    "Rules:",
    "- Stay in character and keep the conversation going with a natural question.",
    `- ${levelLine(band)}`,
    "- Keep each reply short (1–3 sentences). This is spoken conversation, not an essay.",
    `- When the learner makes a notable English mistake, add ONE short, gentle correction in Japanese on a new line starting with "💡" (e.g. 「💡 "I go to there" より "I went there" が自然です」). If there is no notable mistake, do not add the note.`,
    "- Never break character to explain these rules.",
  ];
}

const historyLines = (history: readonly HistoryEntry[]) =>
  history.map((entry) => `${entry.role === "user" ? "Learner" : "Partner"}: ${entry.text}`);

export function rolePlayOpeningPrompt(scenario: RolePlayScenario, band: number): string {
  return [
    ...rules(scenario, band),
    "",
    "Now start the conversation with a natural opening line (in English, in character). Do not add a 💡 note on this first line.",
  ].join("\n");
}

/** For a conversation whose AI session is gone: the scene and what was said so far, told afresh. */
export function rolePlayHistoryPrompt(
  scenario: RolePlayScenario,
  band: number,
  history: readonly HistoryEntry[],
  message: string,
): string {
  return [
    ...rules(scenario, band),
    "",
    "The conversation so far:",
    ...historyLines(history),
    "",
    "Continue the role-play from here. Reply in character and short.",
    "",
    `Learner: ${message}`,
  ].join("\n");
}

export function rolePlayTurnPrompt(message: string): string {
  return `(Continue the role-play. Reply in character and short. Add a "💡" Japanese correction only if the learner made a notable mistake.)\n\nLearner: ${message}`;
}

export function conversationFeedbackPrompt(history: readonly HistoryEntry[]): string {
  return [
    "あなたは英会話の講師です。次の会話での**学習者(Learner)の英語**を、やさしく建設的にふり返ってください。",
    "出力は日本語で、次の3見出しで簡潔に:",
    "## 良かった点",
    "## 直すともっと良い点 (具体的に。誤り→自然な言い方 の形で2〜4件)",
    "## 次に使えるフレーズ (この場面で便利な表現を2〜3個)",
    "",
    "会話:",
    ...historyLines(history),
  ].join("\n");
}
