import { markText } from "@/i18n/translate";
import {
  ConversationMessage,
  DebriefMessageRecorded,
  ShadowingPassageCompleted,
  SpeakingDrillCompleted,
  SprintTaskCompleted,
  StudyAnswersRecorded,
  StudyTestGraded,
} from "@/record/catalogue";
import type { EventRecord } from "@/record/eventRecord";
import { DAY_MS } from "@/shell/clock/timeText";
import type { PageId } from "@/shell/navigation/pageIds";
import type { LearnerLevel } from "@/studyCore/statistics/learnerLevel";

export type MenuItemId = Extract<
  PageId,
  "daily" | "study" | "weakness" | "listening" | "training" | "speaking" | "conversation" | "sprint" | "debrief"
>;

export interface TodayMenu {
  items: Array<{ id: MenuItemId; done: boolean }>;
  next: MenuItemId | null;
  doneCount: number;
}

const field = (event: EventRecord, name: string): unknown => (event.payload as Record<string, unknown> | null)?.[name];
const answeredOn = (surface: string) => (event: EventRecord) =>
  StudyAnswersRecorded.matches(event) && field(event, "surface") === surface;

/** Whether one event of today marks the item done. */
export const menuItemDone: Record<MenuItemId, (event: EventRecord) => boolean> = {
  daily: (event) => StudyTestGraded.matches(event) && String(field(event, "testId") ?? "").startsWith("daily-"),
  study: answeredOn("study"),
  weakness: answeredOn("weakness"),
  listening: answeredOn("listening"),
  training: (event) => ShadowingPassageCompleted.matches(event),
  speaking: (event) => SpeakingDrillCompleted.matches(event),
  // Tutor-chat messages are conversation records too, but not the AI conversation practice.
  conversation: (event) =>
    ConversationMessage.matches(event) &&
    field(event, "role") === "user" &&
    field(event, "scenarioId") !== "teacher-chat",
  sprint: (event) => SprintTaskCompleted.matches(event),
  debrief: (event) => DebriefMessageRecorded.matches(event) && field(event, "role") === "user",
};

export const menuItemTexts: Record<MenuItemId, { glyph: string; title: string; detail: string }> = {
  daily: { glyph: "☀️", title: markText("今日の10問"), detail: markText("毎日届く 10 問。答え合わせで解説を読みます") },
  study: {
    glyph: "📚",
    title: markText("学習ドリル"),
    detail: markText("アプリに入っている問題を解いて、答え合わせで解説を読みます"),
  },
  weakness: {
    glyph: "🩹",
    title: markText("弱点ドリル"),
    detail: markText("間違えやすい観点の問題をまとめて解き直します"),
  },
  listening: {
    glyph: "🎧",
    title: markText("リスニング"),
    detail: markText("短い音声を聞いて答え、台本で聞き取れなかった所を確かめます"),
  },
  training: {
    glyph: "🎙️",
    title: markText("シャドーイング 1 本"),
    detail: markText("英語の音声を追いかけて読み、音のつながりに慣れます"),
  },
  speaking: { glyph: "💬", title: markText("瞬間英作文"), detail: markText("日本語を見て、すぐ英語で言う練習です") },
  conversation: {
    glyph: "🗨️",
    title: markText("AI会話"),
    detail: markText("場面を選んで AI と話します（やさしく直してくれます）"),
  },
  sprint: { glyph: "🔁", title: markText("学習サイクルの今のタスク"), detail: markText("計画のタスクを 1 つ進めます") },
  debrief: {
    glyph: "🗣️",
    title: markText("模試のふり返り"),
    detail: markText("受けた模試や本番を、会話でふり返って記録します"),
  },
};

const isEasyCourse = (course: string) => course === "foundation" || course === "starter";

/** Three or four activities chosen by course and purpose; easy courses alternate by day. */
export function menuItemIds(course: string, purpose: string | null, day: number, signedIn = true): MenuItemId[] {
  const ids: MenuItemId[] = [signedIn ? "daily" : "study", "weakness"];
  if (purpose === "speaking") {
    ids.push(...(isEasyCourse(course) ? (["training", "speaking"] as const) : (["speaking", "conversation"] as const)));
  } else if (isEasyCourse(course)) {
    ids.push("listening", day % 2 === 0 ? "training" : "speaking");
  } else {
    ids.push(course === "standard" ? "sprint" : "debrief");
  }
  return ids;
}

/** Whole days since 1970-01-01T00:00Z, rounded down. */
export function dayNumber(iso: string): number {
  return Math.floor(Date.parse(iso) / DAY_MS);
}

export function buildTodayMenu(
  level: Pick<LearnerLevel, "course" | "purpose">,
  events: readonly EventRecord[],
  startOfDay: string,
  { signedIn = true } = {},
): TodayMenu {
  const since = Date.parse(startOfDay);
  const today = events.filter((event) => Date.parse(event.ts) >= since);
  const items = menuItemIds(level.course, level.purpose, dayNumber(startOfDay), signedIn).map((id) => ({
    id,
    done: today.some(menuItemDone[id]),
  }));
  return {
    items,
    next: items.find((item) => !item.done)?.id ?? null,
    doneCount: items.filter((item) => item.done).length,
  };
}

/** The listening exam part a course starts on. */
export function listeningStartPart(course: string | null): 1 | 2 | 3 {
  return course === "foundation" ? 1 : course === "starter" ? 2 : 3;
}
