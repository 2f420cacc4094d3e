import { createEventRecord, type EventRecord } from "@/record/eventRecord";
import { toeicLr } from "@/studyCore/examDefinition";
import {
  answerFacts,
  countFollowUps,
  currentScore,
  difficultyRank,
  knownWorkingBand,
  learnerLevel,
  levelForScore,
  pickFollowUps,
  pickSkillQuestions,
  progressSummary,
  recentMisses,
  skillStats,
  studyBand,
  studyStreak,
  weakSkills,
  workingBand,
  type AnswerFact,
} from "@/studyCore/statistics";

const event = (context: string, type: string, ts: string, payload: Record<string, unknown>): EventRecord =>
  createEventRecord({ context, type, taskId: null, sessionId: null, payload, ts });
const answers = (ts: string, list: Array<Record<string, unknown>>) =>
  event("study", "study_answers_recorded", ts, { surface: "study", answers: list });
const answer = (
  questionId: string,
  part: number,
  skill: string | null,
  correct: boolean,
  band: number | null = null,
) => ({
  questionId,
  part,
  skill,
  band,
  correct,
});
/** `pattern` of o (right) and x (wrong), oldest first. */
const factsOf = (part: number, skill: string | null, pattern: string, band: number | null = null): AnswerFact[] =>
  [...pattern].map((mark, i) => ({
    questionId: `${skill}-${i}`,
    part,
    skill,
    band,
    correct: mark === "o",
    ts: "2026-01-01T00:00:00Z",
  }));
const estimate = (ts: string, mid: number) =>
  event("scoring", "estimated_score_computed", ts, {
    diagnosticId: "d",
    examId: "toeic-lr",
    low: mid - 50,
    high: mid + 50,
    mid,
    confidence: 0.5,
  });
const reported = (ts: string, score: number | undefined, taken = true) =>
  event("report", "exam_result_reported", ts, { taken, kind: "official", score, takenOn: "2026-03-01", note: "" });

describe("answer facts", () => {
  it("drops malformed answers one by one and keeps record order", () => {
    const facts = answerFacts([
      answers("2026-03-01T10:00:00Z", [
        answer("q1", 5, "preposition", true, 2),
        { questionId: 7, part: 5, correct: true },
        { questionId: "q2", part: "5", correct: true },
        { questionId: "q3", part: 5, correct: "yes" },
        { questionId: "q4", part: 5, skill: 3, band: "2", correct: false },
      ]),
      event("study", "study_answers_recorded", "2026-03-01T11:00:00Z", { surface: "study", answers: "none" }),
      event("review", "study_answers_recorded", "2026-03-01T11:00:00Z", { answers: [answer("q9", 5, null, true)] }),
    ]);
    expect(facts).toEqual([
      { questionId: "q1", part: 5, skill: "preposition", band: 2, correct: true, ts: "2026-03-01T10:00:00Z" },
      { questionId: "q4", part: 5, skill: null, band: null, correct: false, ts: "2026-03-01T10:00:00Z" },
    ]);
  });
});

describe("a record asked about again", () => {
  it("answers a longer copy afresh, the shorter one as before, and the same array once appended to", () => {
    const record = [
      estimate("2026-03-01T10:00:00Z", 300),
      answers("2026-03-01T10:00:00Z", [answer("q1", 5, null, true)]),
    ];
    const later = [
      estimate("2026-03-02T10:00:00Z", 600),
      answers("2026-03-02T10:00:00Z", [answer("q2", 5, null, false)]),
    ];
    const derived = (events: EventRecord[]) => [
      answerFacts(events).length,
      progressSummary(events).latestScore?.mid,
      studyBand(events),
    ];
    expect(derived(record)).toEqual([1, 300, 1]);
    expect(derived([...record, ...later])).toEqual([2, 600, 2]);
    expect(derived(record)).toEqual([1, 300, 1]);
    record.push(...later);
    expect(derived(record)).toEqual([2, 600, 2]);
  });
});

describe("skill statistics and weak skills", () => {
  it("rests skill accuracy on the last 20 answers but part accuracy on all, and counts untagged answers", () => {
    const facts = [
      ...factsOf(5, "preposition", "xxxxx" + "o".repeat(20)),
      ...factsOf(5, "be-verb", "ox"),
      ...factsOf(5, null, "o"),
    ];
    const part5 = skillStats(toeicLr, facts).find((stat) => stat.part === 5)!;
    const preposition = part5.skills.find((skill) => skill.skill === "preposition")!;
    expect(preposition).toMatchObject({ answered: 25, recentAnswered: 20, accuracy: 1, label: "前置詞" });
    expect(part5).toMatchObject({ answered: 28, untagged: 3 });
    expect(part5.accuracy).toBeCloseTo(22 / 28);
    expect(weakSkills(skillStats(toeicLr, facts))).toEqual([]);
  });

  it("calls a skill weak below 0.8 on at least 3 recent answers, weakest first, then more answers first", () => {
    const facts = [
      ...factsOf(5, "preposition", "oox"), // 0.67
      ...factsOf(5, "relative", "xx"), // too few
      ...factsOf(5, "comparison", "oooox"), // 0.8 exactly: not weak
      ...factsOf(6, "grammar", "oxox"), // 0.5 on 4
      ...factsOf(5, "pronoun", "ox" + "ox" + "ox"), // 0.5 on 6
      ...factsOf(7, "detail", "xxxo"), // 0.25
    ];
    const weak = weakSkills(skillStats(toeicLr, facts));
    expect(weak.map((stat) => `${stat.part}:${stat.skill}`)).toEqual(["7:detail", "5:pronoun", "6:grammar"]);
    expect(weakSkills(skillStats(toeicLr, facts), 6)).toHaveLength(4);
  });
});

describe("working band", () => {
  it.each([
    ["5 difficulty-3 answers, 3 right, band 2 unanswered", factsOf(5, null, "oooxx", 3), null, 3],
    ["4 difficulty-3 answers", factsOf(5, null, "oooo", 3), null, 1],
    ["the last qualifying band wins", [...factsOf(5, null, "ooooo", 4), ...factsOf(5, null, "ooooo", 2)], null, 4],
    ["a score decides whatever the answers", factsOf(5, null, "ooooo", 4), 700, 3],
  ])("%s", (_, facts, score, band) => {
    expect(workingBand(toeicLr, score, facts)).toBe(band);
  });

  it("is unknown without a score and without answers of a known band", () => {
    const facts = [...factsOf(5, null, "ooooo", null), ...factsOf(5, null, "ooooo", 5)];
    expect(knownWorkingBand(toeicLr, null, facts)).toBeNull();
    expect(studyBand([answers("2026-03-01T10:00:00Z", [answer("q", 5, null, true, 5)])])).toBeNull();
    expect(studyBand([estimate("2026-03-01T10:00:00Z", 600)])).toBe(2);
  });
});

describe("progress summary and current score", () => {
  it("sums graded placements and tests, keeps the newest placement's part accuracy", () => {
    const summary = progressSummary([
      event("scoring", "diagnostic_graded", "2026-03-01T10:00:00Z", {
        diagnosticId: "d1",
        correctCount: 6,
        answeredCount: 10,
        partAccuracy: { "7": 0.5, "5": 0.7 },
      }),
      estimate("2026-03-01T10:00:00Z", 600),
      event("study", "study_test_graded", "2026-03-02T10:00:00Z", { testId: "t", correctCount: 3, questionCount: 5 }),
      event("study", "study_test_graded", "2026-03-03T10:00:00Z", { testId: "t2", correctCount: 0, questionCount: 0 }),
      reported("2026-03-04T10:00:00Z", undefined),
      reported("2026-03-04T10:00:00Z", 650, false),
    ]);
    expect(summary).toMatchObject({
      testsGraded: 3,
      questionsAnswered: 15,
      partAccuracy: [
        { part: 5, accuracy: 0.7 },
        { part: 7, accuracy: 0.5 },
      ],
      reportedScores: [],
      latestScore: { mid: 600, low: 550, high: 650, ts: "2026-03-01T10:00:00Z" },
    });
    expect(summary.overallAccuracy).toBeCloseTo(9 / 15);
    expect(summary.accuracyHistory.map((entry) => entry.kind)).toEqual(["diagnostic", "study"]);
  });

  it.each([
    ["2026-03-01T09:00:00Z", 600],
    ["2026-03-01T11:00:00Z", 700],
    ["2026-03-01T10:00:00Z", 600],
  ])("a reported 700 at %s against an estimate of 600 at 10:00 gives %i", (reportTs, score) => {
    expect(currentScore(progressSummary([estimate("2026-03-01T10:00:00Z", 600), reported(reportTs, 700)]))).toBe(score);
  });

  it("is null with neither", () => {
    expect(currentScore(progressSummary([]))).toBeNull();
  });
});

describe("streak", () => {
  const graded = (ts: string, questionCount: number) =>
    event("study", "study_test_graded", ts, { testId: "t", correctCount: 0, questionCount });
  const review = (ts: string) => event("review", "review_item_graded", ts, { questionId: "q", correct: true });
  const now = "2026-03-10T12:00:00Z";

  it.each([
    [
      "three UTC days up to yesterday, none today",
      ["2026-03-07T23:59:59Z", "2026-03-08T00:00:00Z", "2026-03-09T08:00:00Z"],
      3,
      false,
    ],
    ["activity only up to the day before yesterday", ["2026-03-07T10:00:00Z", "2026-03-08T10:00:00Z"], 0, false],
    ["today and yesterday", ["2026-03-09T10:00:00Z", "2026-03-10T00:00:01Z"], 2, true],
  ])("%s", (_, days, current, activeToday) => {
    const streak = studyStreak(
      days.map((ts) => graded(ts, 3)),
      now,
    );
    expect(streak).toMatchObject({ current, activeToday });
  });

  it("counts the longest run across a month end, and meets the goal at ten questions", () => {
    const events = [
      graded("2026-02-27T10:00:00Z", 1),
      graded("2026-02-28T10:00:00Z", 1),
      graded("2026-03-01T10:00:00Z", 1),
      event("scoring", "diagnostic_graded", "2026-03-05T10:00:00Z", {
        diagnosticId: "d",
        correctCount: 0,
        answeredCount: 0,
      }),
      graded("2026-03-10T08:00:00Z", 8),
      review("2026-03-10T09:00:00Z"),
    ];
    expect(studyStreak(events, now)).toMatchObject({ longest: 3, current: 1, questionsToday: 9, goalMet: false });
    expect(studyStreak([...events, review("2026-03-10T10:00:00Z")], now).goalMet).toBe(true);
    expect(studyStreak([], now)).toMatchObject({ current: 0, longest: 0, dailyGoal: 10 });
  });
});

describe("learner level", () => {
  const levelOfScore = (score: number) =>
    score < 550 ? { cefr: "A2", course: "starter" } : { cefr: "B1", course: "standard" };
  const placement = (ts: string, course: string) =>
    event("diagnostic", "placement_completed", ts, {
      placementId: "p",
      examId: "toeic-lr",
      purpose: "work",
      answeredCount: 20,
      correctCount: 12,
      theta: 0,
      se: 0.4,
      score: { low: 400, high: 500, mid: 450 },
      cefr: "A2",
      course,
      areas: {},
      focus: { area: "grammar" },
      stoppedEarly: false,
    });

  it("takes the newest placement over a later estimate, the later of equal times", () => {
    const level = learnerLevel(
      [
        placement("2026-03-01T10:00:00Z", "starter"),
        placement("2026-03-01T10:00:00Z", "foundation"),
        estimate("2026-03-02T10:00:00Z", 800),
      ],
      levelOfScore,
    );
    expect(level).toEqual({
      cefr: "A2",
      course: "foundation",
      purpose: "work",
      score: { low: 400, high: 500, mid: 450 },
      focus: { area: "grammar", skill: null },
      source: "placement",
    });
  });

  it("falls back to the newest estimate, and to nothing", () => {
    expect(learnerLevel([estimate("2026-03-02T10:00:00Z", 600)], levelOfScore)).toMatchObject({
      cefr: "B1",
      course: "standard",
      source: "legacy",
      purpose: null,
      focus: null,
    });
    expect(learnerLevel([], levelOfScore)).toBeNull();
  });

  it.each([
    [0, "A1", "foundation"],
    [224, "A1", "foundation"],
    [225, "A2", "starter"],
    [549, "A2", "starter"],
    [550, "B1", "standard"],
    [784, "B1", "standard"],
    [785, "B2+", "advanced"],
    [990, "B2+", "advanced"],
  ])("a score of %i is %s, course %s", (score, cefr, course) => {
    expect(levelForScore(score)).toEqual({ cefr, course });
  });
});

describe("practice pickers", () => {
  it("finds a miss only when the latest answer of a question was wrong", () => {
    const facts = [...factsOf(5, "preposition", "x"), ...factsOf(5, "relative", "o")];
    const later = [...factsOf(5, "preposition", "o"), ...factsOf(5, "relative", "x")];
    expect(recentMisses([...facts, ...later]).map((miss) => miss.skill)).toEqual(["relative"]);
  });

  it.each([
    [3, 0],
    [2, 1],
    [4, 2],
    [1, 3],
    [5, 7],
    [null, 9],
  ])("ranks difficulty %s at %i for band 2", (difficulty, rank) => {
    expect(difficultyRank(difficulty, 2)).toBe(rank);
  });

  it("prefers unanswered good difficulties, then answered ones, then the rest", () => {
    const candidates = [
      { id: "answered-3", part: 5, skill: "pronoun", difficulty: 3 },
      { id: "fresh-4", part: 5, skill: "pronoun", difficulty: 4 },
      { id: "answered-2", part: 5, skill: "pronoun", difficulty: 2 },
      { id: "fresh-3", part: 5, skill: "pronoun", difficulty: 3 },
      { id: "other-skill", part: 5, skill: "relative", difficulty: 3 },
    ];
    const picked = pickSkillQuestions(candidates, {
      part: 5,
      skill: "pronoun",
      band: 2,
      count: 10,
      answeredIds: new Set(["answered-3", "answered-2"]),
      random: Math.random,
    });
    expect(picked.map((candidate) => candidate.id)).toEqual(["fresh-3", "answered-3", "answered-2", "fresh-4"]);
  });

  it("offers one follow-up once when two misses share the last candidate", () => {
    const misses = [
      { questionId: "m1", part: 5, skill: "pronoun", band: 2 },
      { questionId: "m2", part: 5, skill: "pronoun", band: 2 },
    ];
    const candidates = [
      { id: "m1", part: 5, skill: "pronoun", difficulty: 2 },
      { id: "m2", part: 5, skill: "pronoun", difficulty: 2 },
      { id: "left", part: 5, skill: "pronoun", difficulty: 4 },
    ];
    expect(countFollowUps(candidates, misses)).toBe(1);
    expect(pickFollowUps(candidates, misses, { answeredIds: new Set(), random: Math.random }).map((c) => c.id)).toEqual(
      ["left"],
    );
  });
});
