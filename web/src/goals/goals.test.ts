import { describe, expect, it, vi } from "vitest";
import type { AiReply, AiRequest, AiRunner } from "@/ai/runner";
import { toeicLr } from "@/studyCore/examDefinition";
import { basicCurriculum } from "./basicCurriculum";
import { requestCurriculum, weakestParts, type CurriculumInputs } from "./curriculum";
import { requestGoalAdvice } from "./goalAdvice";
import { formatAdvice, goalTiers, validateGoal } from "./goalRules";

const options = { model: "sonnet", language: "ja" as const };
const same = (text: string, values?: Record<string, unknown>) =>
  text.replace(/\{(\w+)\}/g, (whole, name: string) => (values && name in values ? String(values[name]) : whole));

/** A runner that answers each call with the next text and remembers the requests. */
function scriptedRunner(...answers: string[]) {
  const requests: AiRequest[] = [];
  const run = vi.fn(async (request: AiRequest): Promise<AiReply> => {
    requests.push(request);
    return { text: answers[requests.length - 1] ?? "", sessionId: `session-${requests.length}` };
  });
  return { runner: { run } as unknown as AiRunner, requests };
}

describe("goal tiers", () => {
  it.each([
    [null, { low: 530, mid: 560, high: 600 }],
    [612, { low: 640, mid: 670, high: 710 }],
    [950, { low: 980, mid: 990, high: 990 }],
  ])("from an estimate of %s", (estimate, tiers) => {
    expect(goalTiers(estimate, toeicLr)).toEqual(tiers);
  });
});

describe("goal validation", () => {
  // 2026-03-10 00:30 in Japan is still 2026-03-09 in UTC.
  const japanMorning = new Date("2026-03-09T15:30:00Z");
  it.each([
    ["a target of letters", Number("abc"), "2026-06-01", "目標スコアが数値ではありません"],
    ["an empty target, read as 0", Number(""), "2026-06-01", "目標スコアは 10–990 の範囲で指定してください"],
    ["a target above the range", 995, "2026-06-01", "目標スコアは 10–990 の範囲で指定してください"],
    ["a target off the step", 503, "2026-06-01", "目標スコアは 5 点刻みで指定してください"],
    ["a deadline in another form", 700, "2026/06/01", "達成期限は YYYY-MM-DD 形式で指定してください"],
    ["a deadline of the local today", 700, "2026-03-10", "達成期限は今日より後の日付にしてください"],
    [
      "a deadline of the UTC today, already past locally",
      700,
      "2026-03-09",
      "達成期限は今日より後の日付にしてください",
    ],
    ["a deadline of the local tomorrow", 700, "2026-03-11", null],
    ["the range's edges", 990, "2026-06-01", null],
  ])("%s", (_, target, deadline, message) => {
    expect(validateGoal(toeicLr, target, deadline, japanMorning, "Asia/Tokyo")).toBe(message);
  });
});

describe("advice text", () => {
  it.each([
    [{ advice: "いけます", suggestedTargetScore: 730, suggestedWeeks: 12 }, "いけます\n推奨: 730 点 / 12 週"],
    [{ advice: "いけます", suggestedTargetScore: null, suggestedWeeks: 8 }, "いけます\n推奨: 8 週"],
    [{ advice: "いけます", suggestedTargetScore: null, suggestedWeeks: null }, "いけます"],
  ])("%o", (advice, text) => {
    expect(formatAdvice(advice)).toBe(text);
  });
});

describe("goal advice request", () => {
  const request = {
    exam: toeicLr,
    estimate: 600,
    target: 730,
    deadline: "2026-06-01",
    message: "いけますか",
    resume: "earlier",
    options,
    useLearnerData: true,
  };

  it("accepts an answer in a json fence and resumes the session with the record readable", async () => {
    const { runner, requests } = scriptedRunner(
      '```json\n{"advice":"十分届きます","suggestedTargetScore":null,"suggestedWeeks":10}\n```',
    );
    const answer = await requestGoalAdvice(runner, request);
    expect(answer).toEqual({
      advice: { advice: "十分届きます", suggestedTargetScore: null, suggestedWeeks: 10 },
      sessionId: "session-1",
    });
    expect(requests[0]).toMatchObject({ purpose: "coach", resume: "earlier", tools: { learnerData: true } });
    expect(requests[0].prompt).toContain("受験者の現在の推定スコアは約 600 点です。");
  });

  it("asks again with the reason after prose around the JSON, and fails after a second bad answer", async () => {
    const { runner, requests } = scriptedRunner('はい: {"advice":"x"}', "no json");
    await expect(requestGoalAdvice(runner, { ...request, useLearnerData: false })).rejects.toThrow(
      /^目標助言の生成に失敗しました \(リトライ後\): JSON parse 失敗: /,
    );
    expect(requests).toHaveLength(2);
    expect(requests[0].tools).toBeUndefined();
    expect(requests[1].prompt).toMatch(/\n\n前回の出力は次の理由で不正でした:\nJSON parse 失敗: .*\n今度こそ/);
  });
});

const noRecord: CurriculumInputs = { exam: toeicLr, target: 730, estimate: null, partAccuracy: null, weakSkills: [] };

describe("weakest parts", () => {
  it("orders by accuracy, ties by part, and cuts to the limit", () => {
    expect(weakestParts({ "7": 0.5, "5": 0.5, "2": 0.9, "3": 0.2 })).toEqual([3, 5, 7, 2]);
    expect(weakestParts({ "7": 0.5, "5": 0.5, "2": 0.9, "3": 0.2 }, 2)).toEqual([3, 5]);
  });
});

describe("AI curriculum", () => {
  const sprint = (focusSkills: unknown) => ({
    sprintIndex: 1,
    focusPart: 5,
    focusSkills,
    goal: "前置詞を固める",
    tasks: [{ label: "ドリル", points: 3 }],
  });
  const plan = (focusSkills: unknown) =>
    JSON.stringify({
      examId: "toeic-lr",
      targetScore: 730,
      sprintCount: 1,
      focusParts: [5],
      sprints: [sprint(focusSkills)],
    });

  it.each([
    [
      "three skills, one unknown: the two known stay",
      [
        { part: 5, skill: "preposition" },
        { part: 5, skill: "made-up" },
        { part: 5, skill: "relative" },
      ],
      [
        { part: 5, skill: "preposition" },
        { part: 5, skill: "relative" },
      ],
    ],
    [
      "the same pair twice: kept once",
      [
        { part: 5, skill: "preposition" },
        { part: 5, skill: "preposition" },
      ],
      [{ part: 5, skill: "preposition" }],
    ],
    ["only unknown skills: the field goes", [{ part: 9, skill: "preposition" }], undefined],
  ])("%s", async (_, listed, kept) => {
    const { runner } = scriptedRunner(plan(listed));
    const curriculum = await requestCurriculum(runner, noRecord, undefined, options);
    expect(curriculum.sprints[0].focusSkills).toEqual(kept);
    expect("focusSkills" in curriculum.sprints[0]).toBe(kept !== undefined);
  });

  it("retries a partial plan with the schema's reason and takes the second answer", async () => {
    const { runner, requests } = scriptedRunner(
      JSON.stringify({ examId: "toeic-lr", targetScore: 730, sprintCount: 1, focusParts: [5], sprints: [] }),
      plan(undefined),
    );
    const curriculum = await requestCurriculum(runner, noRecord, undefined, options);
    expect(curriculum.sprints).toHaveLength(1);
    expect(requests[1].prompt).toContain("前回の出力は次の理由で不正でした:\nスキーマ検証失敗: ");
    expect(requests.every((request) => request.resume === undefined && request.purpose === "coach")).toBe(true);
  });

  it("tells the AI the parts and weak skills of the record, weakest first", async () => {
    const { runner, requests } = scriptedRunner(plan(undefined));
    await requestCurriculum(
      runner,
      {
        ...noRecord,
        estimate: 600,
        partAccuracy: { "7": 0.55, "5": 0.4 },
        weakSkills: [{ part: 5, skill: "preposition", label: "前置詞", accuracy: 0.3, recentAnswered: 8 }],
      },
      undefined,
      options,
    );
    expect(requests[0].prompt).toContain(
      [
        "Part 別正答率 (低い順 = 弱点優先):",
        "- Part 5 (短文穴埋め (文法・語彙)): 正答率 40%",
        "- Part 7 (読解 (シングル/マルチパッセージ)): 正答率 55%",
      ].join("\n"),
    );
    expect(requests[0].prompt).toContain('- Part 5 前置詞 {"part":5,"skill":"preposition"}: 正答率 30% (直近 8 問)');
  });
});

describe("basic curriculum", () => {
  it("without placement or weak skills works on parts 5, 7 and 3 to get used to them", () => {
    const curriculum = basicCurriculum(noRecord, same);
    expect(curriculum.focusParts).toEqual([5, 7, 3]);
    expect(curriculum.sprintCount).toBe(3);
    expect(curriculum.sprints[0].goal).toBe(
      "Part 5（短文穴埋め (文法・語彙)）の解き方に慣れ、ドリル 5 回分の正答率を記録する",
    );
    expect(curriculum.sprints[2].tasks[0].label).toBe("Part 3 のリスニングを 5 回解く");
    expect(curriculum.sprints[0].tasks[0].why).toBe("基礎を固めるため");
  });

  it("takes the three weakest parts and names each part's weak skills", () => {
    const curriculum = basicCurriculum(
      {
        ...noRecord,
        partAccuracy: { "1": 0.9, "2": 0.62, "5": 0.41, "6": 0.7, "7": 0.5 },
        weakSkills: [
          { part: 5, skill: "preposition", label: "前置詞", accuracy: 0.3, recentAnswered: 8 },
          { part: 5, skill: "relative", label: "関係詞", accuracy: null, recentAnswered: 0 },
          { part: 5, skill: "pronoun", label: "代名詞", accuracy: 0.4, recentAnswered: 6 },
        ],
      },
      same,
    );
    expect(curriculum.focusParts).toEqual([5, 7, 2]);
    const [part5, part7] = curriculum.sprints;
    expect(part5.goal).toBe("Part 5 の弱い観点（前置詞 30%、関係詞 —）の正答率をそれぞれ 20 ポイント上げる");
    expect(part5.focusSkills).toEqual([
      { part: 5, skill: "preposition" },
      { part: 5, skill: "relative" },
    ]);
    expect(part5.tasks.map((task) => task.label)).toEqual([
      "弱点ドリルで「前置詞」を 3 回解く",
      "弱点ドリルで「関係詞」を 3 回解く",
      "Part 5 の学習ドリルを 5 回解く",
      "間違えた問題を「復習」で解き直す",
      "「今日の10問」を 5 日続ける",
    ]);
    expect(part7.goal).toBe("Part 7（読解 (シングル/マルチパッセージ)）の正答率を 50% → 65% に上げる");
    expect(part7.focusSkills).toBeUndefined();
  });
});
