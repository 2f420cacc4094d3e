import { describe, expect, it, vi } from "vitest";
import type { AiReply, AiRequest, AiRunner } from "@/ai/runner";
import { createEventRecord, type EventRecord } from "@/record/eventRecord";
import { toeicLr } from "@/studyCore/examDefinition";
import { clampPoints, experiencePoints, gamificationSummary } from "./gamification";
import {
  aiRetrospective,
  backlogPosition,
  goalResults,
  metricLabel,
  pdcaFlags,
  planGoals,
  progressValues,
  rebuildSprint,
  roundResult,
  ruleRetrospective,
  sprintInProgress,
} from "./sprintCycle";

let clock = 0;
/** A record at the given time, or one second after the previous one. */
function ev(context: string, type: string, payload: Record<string, unknown>, ts?: string): EventRecord {
  clock += 1000;
  const at = ts ?? new Date(Date.UTC(2026, 0, 1) + clock).toISOString().replace(/\.\d+Z$/, "Z");
  return createEventRecord({ context, type, taskId: null, sessionId: null, payload, ts: at });
}

const curriculum = (sprints: unknown[], curriculumId = "cur-1", ts?: string) =>
  ev(
    "curriculum",
    "curriculum_generated",
    { curriculumId, examId: "toeic-lr", targetScore: 730, sprintCount: sprints.length, focusParts: [5], sprints },
    ts,
  );
const plannedSprint = (extra: Record<string, unknown> = {}) => ({
  focusPart: 5,
  goal: "時制を固める",
  tasks: [
    { label: "ドリル", points: 3 },
    { label: "復習", points: 40 },
  ],
  ...extra,
});
const planned = (sprintId: string, backlogIndex = 0, ts?: string) =>
  ev(
    "sprint",
    "sprint_planned",
    { sprintId, curriculumId: "cur-1", startDate: "2026-01-01", endDate: "2026-01-15", lengthWeeks: 2, backlogIndex },
    ts,
  );
const goalSet = (sprintId: string, metric: string, baseline: number, target: number) =>
  ev("sprint", "sprint_goal_set", { sprintId, metric, baseline, target });
const answers = (list: Array<[number, boolean]>, ts?: string) =>
  ev(
    "study",
    "study_answers_recorded",
    {
      testId: "t",
      surface: "study",
      answers: list.map(([part, correct], i) => ({ questionId: `q${i}`, part, correct })),
    },
    ts,
  );
const graded = (correctCount: number, questionCount: number, ts?: string) =>
  ev("study", "study_test_graded", { testId: "t", correctCount, questionCount }, ts);
const same = (text: string, values?: Record<string, unknown>) =>
  text.replace(/\{(\w+)\}/g, (whole, name: string) => (values && name in values ? String(values[name]) : whole));

describe("XP", () => {
  const task = (sprintId: string, taskIndex: number, points?: number) =>
    ev("sprint", "sprint_task_completed", { sprintId, taskIndex, points });
  it.each([
    [
      "two 3-point tasks, a check and an estimate",
      [task("s", 0, 3), task("s", 1, 3), ev("sprint", "sprint_reviewed", { sprintId: "s", goalsMet: [] })],
      21,
    ],
    ["review gradings give none", [ev("review", "review_item_graded", { questionId: "q", correct: true })], 5],
    [
      "a sprint checked twice counts once",
      [
        ev("sprint", "sprint_reviewed", { sprintId: "s", goalsMet: [] }),
        ev("sprint", "sprint_reviewed", { sprintId: "s", goalsMet: [] }),
      ],
      15,
    ],
    ["a task recorded twice counts once", [task("s", 0, 3), task("s", 0, 3)], 8],
    ["points beyond the sizes asked for are brought to them", [task("s", 0, 1000), task("s", 1, -4)], 13],
  ])("%s", (_, records, xp) => {
    const estimate = ev("scoring", "estimated_score_computed", {
      diagnosticId: "d",
      examId: "toeic-lr",
      low: 500,
      high: 600,
      mid: 550,
      confidence: 0.5,
    });
    expect(experiencePoints([...records, estimate])).toBe(xp);
  });

  it.each([
    [0, 0],
    [Number.NaN, 0],
    [1, 1],
    [4, 3],
    [6, 5],
    [7, 8],
    [99, 8],
  ])("task points %s count as %s", (points, counted) => {
    expect(clampPoints(points)).toBe(counted);
  });
});

describe("badges", () => {
  const estimate = (mid: number) =>
    ev("scoring", "estimated_score_computed", {
      diagnosticId: "d",
      examId: "toeic-lr",
      low: mid,
      high: mid,
      mid,
      confidence: 0.5,
    });
  const earned = (records: EventRecord[], now = "2026-01-10T12:00:00Z") =>
    gamificationSummary(records, now)
      .badges.filter((badge) => badge.earned)
      .map((badge) => badge.id);

  it("an empty record earns nothing and points at the first badge", () => {
    const summary = gamificationSummary([]);
    expect(summary).toMatchObject({ xp: 0, earnedCount: 0, totalCount: 20, nextBadge: { id: "first-diagnostic" } });
  });

  it.each([
    ["a reviewed sprint", [ev("sprint", "sprint_reviewed", { sprintId: "s", goalsMet: [] })], ["first-sprint"]],
    ["an estimate 50 up from the first", [estimate(500), estimate(550)], ["score-up-50"]],
    ["an estimate only 45 up", [estimate(500), estimate(545)], []],
    [
      "a reported score at the goal",
      [
        ev("goal", "goal_set", { targetScore: 700, deadline: "2026-06-01" }),
        ev("report", "exam_result_reported", { taken: true, kind: "official", score: 700 }),
      ],
      ["first-debrief", "goal-reached"],
    ],
    [
      "three days in a row of tests",
      [
        graded(5, 10, "2026-01-01T10:00:00Z"),
        graded(5, 10, "2026-01-02T10:00:00Z"),
        graded(5, 10, "2026-01-03T10:00:00Z"),
      ],
      ["streak-3"],
    ],
  ])("%s", (_, records, ids) => {
    expect(earned(records).filter((id) => !id.startsWith("xp-"))).toEqual(ids);
  });

  it("progress is clamped to the target and XP ranks follow the XP", () => {
    const records = Array.from({ length: 11 }, (_, i) =>
      ev("sprint", "sprint_reviewed", { sprintId: `s${i}`, goalsMet: [] }),
    );
    const summary = gamificationSummary(records);
    expect(summary.xp).toBe(110);
    expect(summary.badges.find((badge) => badge.id === "xp-bronze")).toMatchObject({
      earned: true,
      progress: { current: 50, target: 50 },
    });
    expect(summary.badges.find((badge) => badge.id === "xp-silver")).toMatchObject({
      earned: false,
      progress: { current: 110, target: 150 },
    });
  });
});

describe("planning", () => {
  it("a sprint without focus skills or placement aims part 5 from 0 % to 20 %", () => {
    const goals = planGoals(toeicLr, [], { goal: "g", tasks: [] } as never);
    expect(goals).toEqual([{ metric: "part5-accuracy", baseline: 0, target: 0.2, current: null }]);
  });

  it("a baseline of 0.9 aims at 1, and focus skills take the placement's part accuracy when unmeasured", () => {
    const placement = ev("scoring", "diagnostic_graded", {
      diagnosticId: "d",
      correctCount: 9,
      answeredCount: 10,
      partAccuracy: { "5": 0.9 },
    });
    const goals = planGoals(toeicLr, [placement], plannedSprint({ focusSkills: [{ part: 5, skill: "tense" }] }));
    expect(goals).toEqual([{ metric: "skill:5:tense", baseline: 0.9, target: 1, current: null }]);
  });

  it("the backlog runs out after the curriculum's sprints", () => {
    const records = [
      curriculum([plannedSprint(), plannedSprint(), plannedSprint()]),
      planned("a"),
      planned("b", 1),
      planned("c", 2),
    ];
    expect(backlogPosition(records, "cur-1", 3)).toEqual({
      total: 3,
      startedCount: 3,
      nextIndex: 3,
      backlogExhausted: true,
    });
  });

  it("an estimate older than the curriculum makes the round result stale", () => {
    const records = [
      ev("goal", "goal_set", { targetScore: 730, deadline: "2026-06-01" }),
      ev(
        "scoring",
        "estimated_score_computed",
        { diagnosticId: "d", examId: "toeic-lr", low: 1, high: 1, mid: 600, confidence: 0.5 },
        "2026-01-01T00:00:00Z",
      ),
    ];
    expect(roundResult(records, "2026-01-02T00:00:00Z")).toEqual({ target: 730, current: 600, stale: true });
    expect(roundResult(records, "2025-12-31T00:00:00Z").stale).toBe(false);
  });
});

describe("the sprint in progress", () => {
  const base = () => [
    curriculum([plannedSprint()]),
    planned("s1", 0, "2026-02-01T00:00:00Z"),
    goalSet("s1", "part5-accuracy", 0.4, 0.6),
    ev("sprint", "sprint_task_completed", { sprintId: "s1", taskIndex: 1, points: 8 }),
    ev(
      "sprint",
      "sprint_progress_recorded",
      { sprintId: "s1", metric: "part5-accuracy", current: 0.5 },
      "2026-02-02T00:00:00Z",
    ),
  ];

  it("is rebuilt from the record: goals with their latest values, done tasks, clamped points", () => {
    const sprint = sprintInProgress(base());
    expect(sprint).toMatchObject({
      sprintId: "s1",
      backlogIndex: 0,
      total: 1,
      goalText: "時制を固める",
      goals: [{ metric: "part5-accuracy", baseline: 0.4, target: 0.6, current: 0.5 }],
      tasks: [
        { label: "ドリル", points: 3 },
        { label: "復習", points: 8 },
      ],
      doneTasks: [1],
      review: null,
      retrospective: null,
    });
  });

  it("is closed by its retrospective, after which nothing reopens", () => {
    const records = [
      ...base(),
      ev("sprint", "sprint_retrospective_recorded", { sprintId: "s1", keep: "k", problem: "p", try: "t" }),
    ];
    expect(sprintInProgress(records)).toBeNull();
    expect(rebuildSprint(records, "s1")?.retrospective).toEqual({ keep: "k", problem: "p", try: "t" });
  });

  it("counts as done only with a test graded after it was planned", () => {
    const before = graded(5, 10, "2026-01-31T00:00:00Z");
    const sprint = sprintInProgress([before, ...base()]);
    expect(pdcaFlags([before, ...base()], sprint)).toEqual({ plan: true, do: false, check: false, act: false });
    const after = graded(5, 10, "2026-02-03T00:00:00Z");
    expect(pdcaFlags([before, ...base(), after], sprint).do).toBe(true);
  });

  it("measures a part goal by that part's answers since the sprint started", () => {
    const records = [
      ...base(),
      answers(
        [
          [5, true],
          [5, true],
          [5, true],
        ],
        "2026-01-20T00:00:00Z",
      ),
      answers(
        [
          [5, true],
          [5, false],
          [7, false],
          [7, false],
        ],
        "2026-02-05T00:00:00Z",
      ),
      graded(0, 4, "2026-02-05T00:00:01Z"),
    ];
    const sprint = sprintInProgress(records)!;
    expect(progressValues(toeicLr, records, sprint)).toEqual([
      { metric: "part5-accuracy", current: 0.5, measured: true },
    ]);
    const untouched = { ...sprint, goals: [{ ...sprint.goals[0], metric: "part6-accuracy" }] };
    expect(progressValues(toeicLr, records, untouched)).toEqual([
      { metric: "part6-accuracy", current: 0.4, measured: false },
    ]);
  });
});

describe("retrospectives", () => {
  const label = (metric: string) => metricLabel(toeicLr, metric);
  const results = goalResults([
    { metric: "part5-accuracy", baseline: 0.4, target: 0.6, current: 0.7 },
    { metric: "part7-accuracy", baseline: 0.3, target: 0.5, current: 0.45 },
  ]);

  it("labels metrics, keeping unknown ones as they are", () => {
    expect(label("part5-accuracy")).toBe("Part 5");
    expect(label("skill:5:nope")).toBe("skill:5:nope");
    expect(label("vocab")).toBe("vocab");
  });

  it("by rule: drill wording for parts, weakness-drill wording once a skill is unmet", () => {
    expect(ruleRetrospective(results, same, label)).toEqual({
      keep: "Part 5（70%） は目標を達成。今のやり方を続ける。",
      problem: "Part 7 は 45%（目標 50%）で未達。",
      try: "Part 7 を次のサイクルの重点にして、ドリルの回数を増やし、間違えた問題は復習で解き直す。",
    });
    const skill = goalResults([{ metric: "skill:5:nope", baseline: 0, target: 0.2, current: null }]);
    expect(ruleRetrospective(skill, same, label).try).toContain("弱点ドリルで練習し");
    expect(ruleRetrospective([], same, label).try).toBe("目標を少し引き上げ、苦手な Part の問題にも手を広げる。");
  });

  it("by the AI: asked once more with the reason when the answer is not the schema", async () => {
    const requests: AiRequest[] = [];
    const answersGiven = ["not json", '{"keep":"k","problem":"p","try":"t"}'];
    const runner = {
      run: vi.fn(async (request: AiRequest): Promise<AiReply> => {
        requests.push(request);
        return { text: answersGiven[requests.length - 1], sessionId: null };
      }),
    } as unknown as AiRunner;
    const kpt = await aiRetrospective(runner, results, { model: "sonnet" } as never, { label, weak: [] });
    expect(kpt).toEqual({ keep: "k", problem: "p", try: "t" });
    expect(requests[0].prompt).toContain("- Part 7: 目標 50% / 実績 45% (未達)");
    expect(requests[0].prompt).toContain("- (観点ごとの記録なし)");
    expect(requests[1].prompt).toContain("前回の出力は次の理由で不正でした:");
    expect(requests.every((request) => request.purpose === "coach" && !request.resume)).toBe(true);
  });
});
