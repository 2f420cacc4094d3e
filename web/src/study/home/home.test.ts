import type { EventRecord } from "@/record/eventRecord";
import { startOfLocalDay } from "@/shell/clock/timeText";
import { focusLabel } from "./levelTexts";
import { onboardingUnlocks } from "./onboarding";
import { buildTodayMenu, dayNumber, listeningStartPart, menuItemIds } from "./todayMenu";

process.env.TZ = "Asia/Tokyo";

const event = (context: string, type: string, payload: object, ts = "2026-01-05T01:00:00Z") =>
  ({ id: `${type}-${ts}`, ts, context, type, taskId: null, sessionId: null, payload }) as EventRecord;

describe("today's menu", () => {
  it.each([
    ["starter, even day", "starter", null, 20_000, true, ["daily", "weakness", "listening", "training"]],
    ["starter, odd day", "starter", null, 20_001, true, ["daily", "weakness", "listening", "speaking"]],
    ["signed out", "standard", null, 0, false, ["study", "weakness", "sprint"]],
    ["advanced", "advanced", null, 0, true, ["daily", "weakness", "debrief"]],
    ["speaking, advanced", "advanced", "speaking", 0, true, ["daily", "weakness", "speaking", "conversation"]],
    ["speaking, foundation", "foundation", "speaking", 1, true, ["daily", "weakness", "training", "speaking"]],
  ])("%s", (_, course, purpose, day, signedIn, ids) => {
    expect(menuItemIds(course, purpose, day, signedIn)).toEqual(ids);
  });

  it("alternates by local days, counted from the local midnight's instant", () => {
    // 08:30 on 5 Jan in Tokyo: the local day began at 15:00 UTC on 4 Jan.
    const start = startOfLocalDay(new Date("2026-01-04T23:30:00Z"));
    expect(start).toBe("2026-01-04T15:00:00.000Z");
    expect(dayNumber(start)).toBe(dayNumber("2026-01-04T00:00:00Z"));
  });

  it("marks done only what today's events did, from local midnight on", () => {
    const start = "2026-01-04T15:00:00.000Z";
    const events = [
      event("study", "study_test_graded", { testId: "daily-2026-01-04" }, "2026-01-04T14:59:59Z"),
      event("study", "study_test_graded", { testId: "s-5-abc" }),
      event("study", "study_answers_recorded", { surface: "weakness", answers: [] }),
      event("conversation", "conversation_message", { scenarioId: "teacher-chat", role: "user", text: "hi" }),
      event("conversation", "conversation_message", { scenarioId: "cafe", role: "assistant", text: "hi" }),
      event("report", "debrief_message_recorded", { role: "assistant", text: "..." }),
      event("speaking", "speaking_drill_completed", { band: 1, got: 3, total: 5 }),
    ];
    const speakingLevel = { course: "advanced", purpose: "speaking" };
    expect(buildTodayMenu(speakingLevel, events, start)).toEqual({
      items: [
        { id: "daily", done: false },
        { id: "weakness", done: true },
        { id: "speaking", done: true },
        { id: "conversation", done: false },
      ],
      next: "daily",
      doneCount: 2,
    });

    const allDone = [
      event("study", "study_test_graded", { testId: "daily-2026-01-05" }),
      event("study", "study_answers_recorded", { surface: "weakness" }),
      event("report", "debrief_message_recorded", { role: "user", text: "受けました" }),
    ];
    const menu = buildTodayMenu({ course: "advanced", purpose: null }, allDone, start);
    expect(menu.next).toBeNull();
    expect(menu.doneCount).toBe(3);
  });

  it.each([
    ["foundation", 1],
    ["starter", 2],
    ["standard", 3],
    ["advanced", 3],
    [null, 3],
  ] as const)("listening starts a %s course on part %i", (course, part) => {
    expect(listeningStartPart(course)).toBe(part);
  });
});

describe("the seven steps", () => {
  const unlockedSteps = (events: EventRecord[]) =>
    onboardingUnlocks(events).flatMap((open, index) => (open ? [index + 1] : []));

  it.each([
    ["an empty record", [], [1]],
    [
      "a graded diagnostic and a goal",
      [event("scoring", "diagnostic_graded", {}), event("goal", "goal_set", {})],
      [1, 3, 4],
    ],
    ["a finished live placement", [event("diagnostic", "placement_completed", {})], [1, 2]],
    [
      "a questions-generated record from elsewhere",
      [event("diagnostic", "diagnostic_questions_generated", {})],
      [1, 2],
    ],
    [
      "the whole cycle",
      [
        event("diagnostic", "placement_completed", {}),
        event("scoring", "diagnostic_graded", {}),
        event("goal", "goal_set", {}),
        event("curriculum", "curriculum_generated", {}),
        event("study", "study_test_graded", {}),
        event("sprint", "sprint_planned", {}),
      ],
      [1, 2, 3, 4, 5, 6, 7],
    ],
    ["a right type in a wrong context", [event("study", "goal_set", {})], [1]],
  ])("%s", (_, events, steps) => {
    expect(unlockedSteps(events as EventRecord[])).toEqual(steps);
  });
});

describe("focus label", () => {
  it.each([
    [{ area: "grammar", skill: "tense-voice" }, "文法（時制と態）"],
    [{ area: "grammar", skill: "gist" }, "文法"],
    [{ area: "vocab", skill: "vocab-verb" }, "語彙"],
    [{ area: "listening", skill: null }, "聞く力"],
  ])("%j reads %s", (focus, label) => {
    expect(focusLabel(focus)).toBe(label);
  });
});
