import { describe, expect, it, vi } from "vitest";
import type { AiReply, AiRequest, AiRunner } from "@/ai/runner";
import { toeicLr } from "@/studyCore/examDefinition";
import { debriefPrompt, debriefTurn, isNewResult, outcomeOf, type ExamResult } from "./debriefTurn";

const options = { model: "sonnet", language: "ja" as const };
const today = "2026-03-10";

function scriptedRunner(...answers: string[]) {
  const requests: AiRequest[] = [];
  const run = vi.fn(async (request: AiRequest): Promise<AiReply> => {
    requests.push(request);
    return { text: answers[requests.length - 1] ?? "", sessionId: "s1" };
  });
  return { runner: { run } as unknown as AiRunner, requests };
}

const result = (fields: Partial<ExamResult> = {}): ExamResult => ({
  taken: true,
  kind: "official",
  score: 700,
  takenOn: "2026-03-08",
  note: null,
  ...fields,
});

const turn = (fields: Partial<ExamResult>) =>
  debriefTurn(scriptedRunner(JSON.stringify({ reply: "おつかれさま", result: result(fields) }), "{}").runner, {
    exam: toeicLr,
    target: 730,
    message: "受けてきました",
    sessionId: null,
    options,
    today,
  });

describe("the result the AI returns", () => {
  it.each([
    ["a score on the step", { score: 705 }, true],
    ["no score, no date", { score: null, takenOn: null }, true],
    ["the scale's edges", { score: 990, takenOn: today }, true],
    ["a score off the step", { score: 703 }, false],
    ["a score above the scale", { score: 995 }, false],
    ["a score below the scale", { score: 5 }, false],
    ["a fractional score", { score: 702.5 }, false],
    ["a date that does not exist", { takenOn: "2026-02-30" }, false],
    ["a date in the future", { takenOn: "2026-03-11" }, false],
    ["a date in another form", { takenOn: "2026/03/08" }, false],
  ])("%s", async (_, fields, accepted) => {
    const answer = turn(fields);
    if (accepted) await expect(answer).resolves.toMatchObject({ turn: { result: result(fields) } });
    else await expect(answer).rejects.toThrow(/^ふり返りの応答に失敗しました \(リトライ後\): /);
  });
});

describe("debrief turn", () => {
  it("retries an answer without a reply in the same session, with the schema's reason", async () => {
    const { runner, requests } = scriptedRunner(
      JSON.stringify({ result: null }),
      '```json\n{"reply":"模試でしたか？","result":null}\n```',
    );
    const answer = await debriefTurn(runner, {
      exam: toeicLr,
      target: null,
      message: "受けてきた",
      sessionId: "earlier",
      options,
      today,
    });
    expect(answer).toEqual({ turn: { reply: "模試でしたか？", result: null }, sessionId: "s1" });
    expect(requests.map((request) => [request.purpose, request.resume])).toEqual([
      ["generate", "earlier"],
      ["generate", "earlier"],
    ]);
    expect(requests[1].prompt).toMatch(
      /生徒のメッセージ: 受けてきた\n\n前回の出力は次の理由で不正でした:\nスキーマ検証失敗: /,
    );
  });

  it("names the target only when there is one", () => {
    expect(debriefPrompt(toeicLr, 730, "x")).toContain("- 生徒の目標スコアは 730 点。達成していそうなら一緒に喜ぶ。");
    expect(debriefPrompt(toeicLr, null, "x")).not.toContain("目標スコア");
  });
});

describe("outcome against the goal", () => {
  it.each([
    [result({ taken: false, kind: "mock", score: null }), 730, { kind: "notTaken" }],
    [result({ score: 700 }), 730, { kind: "below", target: 730, gap: 30 }],
    [result({ score: 760 }), 730, { kind: "achieved", target: 730, gap: 30 }],
    [result({ score: 730 }), 730, { kind: "achieved", target: 730, gap: 0 }],
    [result({ score: 700 }), null, { kind: "noGoal" }],
    [result({ score: null }), 730, { kind: "noGoal" }],
  ])("%o against %s", (taken, target, outcome) => {
    expect(outcomeOf(taken, target)).toEqual(outcome);
  });
});

describe("a result worth recording", () => {
  it("records a later exam after a first, and never the same result twice", () => {
    const first = result({ score: 650, takenOn: "2026-01-10" });
    expect(isNewResult(first, null)).toBe(true);
    expect(isNewResult(result({ score: 700, takenOn: "2026-03-08" }), first)).toBe(true);
    expect(isNewResult(result({ score: 650, takenOn: "2026-01-10", kind: "mock" }), first)).toBe(true);
    expect(isNewResult({ ...first, note: "手応えあり" }, first)).toBe(false);
  });
});
