import { placementContent } from "@/content/accessors";
import {
  informationAt,
  levelForScore,
  posteriorMode,
  questionsToPrecision,
  scoreForTheta,
  scoreRange,
  selectItem,
  shouldStop,
  standardError,
  startState,
  updateState,
  placementAreaOrder,
  type MeasuredItem,
  type Outcome,
  type PlacementState,
} from "./placementModel";
import { experiences, priorTheta, startTheta } from "./placementTexts";
import { answerCurrent, chooseNext, startSession, type PlacementSession } from "./placementSession";

const item = (id: string, area: string, b: number, skill?: string): MeasuredItem => ({
  area,
  b,
  question: { id, ...(skill ? { skill } : {}) },
});

// A small seeded generator, so that the simulated sittings are the same on every run.
function seeded(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

describe("placement estimate", () => {
  it("follows the posterior mode, computed by hand, through a short sequence of answers", () => {
    const answers: [MeasuredItem, Outcome, number, number][] = [
      // item, outcome, theta after, information after (an independent Newton solve of the same posterior)
      [item("v1", "vocab", -2.5), "correct", -0.391706640122491, 0.5482829540419747],
      [item("g1", "grammar", -2.5), "wrong", -1.1033147285628566, 0.6590028345747817],
      [item("l1", "listening", -1.8), "correct", -0.7103810351287472, 0.8109784321393874],
    ];
    let state = startState(-0.5);
    for (const [answered, outcome, theta, info] of answers) {
      state = updateState(state, answered, outcome);
      expect(state.theta).toBeCloseTo(theta, 9);
      expect(state.info).toBeCloseTo(info, 9);
    }
    // The vocab area was met first, with a half-weight residual against the starting estimate.
    const p = 1 / (1 + Math.exp(-2));
    expect(state.areas.map((a) => a.area)).toEqual(["vocab", "grammar", "listening"]);
    expect(state.areas[0].resid).toBeCloseTo(0.5 * (1 - p), 12);
    expect(state.areas[0].info).toBeCloseTo(0.5 * p * (1 - p), 12);
    expect(state.history.map((h) => h.outcome)).toEqual(["correct", "wrong", "correct"]);
    expect([state.answered, state.correct]).toEqual([3, 2]);
  });

  it("counts 'don't know' like a wrong answer", () => {
    const wrong = updateState(startState(0), item("a", "vocab", 0), "wrong");
    const unknown = updateState(startState(0), item("a", "vocab", 0), "unknown");
    expect(unknown.theta).toBe(wrong.theta);
    expect(unknown.correct).toBe(0);
  });

  it("chooses the least-measured area at the target difficulty, another point than the last where it can", () => {
    const items = [
      item("v-easy", "vocab", -2.5, "noun"),
      item("v-mid", "vocab", -1.1, "verb"),
      item("g-easy", "grammar", -2.5, "past"),
      item("g-hard", "grammar", 2, "past"),
      item("l-2", "listening", -1.8, "wh"),
      item("l-1", "listening", -2.5, "wh"),
      item("r-1", "reading", -0.3, "detail"),
      item("r-2", "reading", -0.3, "purpose"),
      item("x", "writing", -3),
    ];
    const none = new Set<string>();
    let state = startState(-0.5);
    expect(selectItem(items, state, placementAreaOrder, none)?.question.id).toBe("v-easy");
    state = updateState(state, items[0], "correct");
    expect(selectItem(items, state, placementAreaOrder, none)?.question.id).toBe("g-easy");
    state = updateState(state, items[2], "wrong");
    // Listening: target theta - 0.8473 = -1.9506, nearer -1.8 than -2.5.
    expect(selectItem(items, state, placementAreaOrder, none)?.question.id).toBe("l-2");
    state = updateState(state, items[4], "correct");
    // Reading: both at one distance, so the earlier in item order.
    expect(selectItem(items, state, placementAreaOrder, none)?.question.id).toBe("r-1");
    state = updateState(state, items[6], "correct");
    // Vocab again, away from the last point ("detail" is reading's, so any vocab point will do).
    expect(selectItem(items, state, placementAreaOrder, new Set(["v-easy"]))?.question.id).toBe("v-mid");
    expect(selectItem(items, state, placementAreaOrder, new Set(items.map((i) => i.question.id)))).toBeNull();
  });

  it.each([
    ["20 answers", { answered: 20, info: 0.6, perArea: 0 }, true],
    ["7 answers however precise", { answered: 7, info: 100, perArea: 2 }, false],
    ["8 answers, imprecise", { answered: 8, info: 3, perArea: 2 }, false],
    ["8 answers, precise, every area twice", { answered: 8, info: 3.4, perArea: 2 }, true],
    ["precise but an area measured once", { answered: 12, info: 5, perArea: 1 }, false],
    ["19 answers with a standard error of 0.5", { answered: 19, info: 4, perArea: 2 }, true],
  ])("stop rule: %s", (_, { answered, info, perArea }, stops) => {
    const state: PlacementState = {
      ...startState(0),
      answered,
      info,
      areas: placementAreaOrder.map((area, i) => ({
        area,
        answered: i === 3 ? perArea : 5,
        correct: 0,
        resid: 0,
        info: 0,
      })),
    };
    expect(shouldStop(state, placementAreaOrder)).toBe(stops);
  });

  it("starts from the reported test, else from the learner's confidence", () => {
    const reported = Object.fromEntries(experiences.map((option) => [option.key, priorTheta(option.key)]));
    expect(reported.none).toBeNull();
    expect(reported.eiken3).toBe(-2);
    expect(reported.toeic300).toBeCloseTo(-1.4545, 4);
    expect(reported.toeic500).toBeCloseTo(-0.5122, 4);
    expect(reported.toeic700).toBeCloseTo(0.76, 4);
    expect(reported.toeic900).toBeCloseTo(1.9375, 4);
    expect(startTheta("none", "unsure")).toBe(-1.5);
    expect(startTheta("eiken2", "unsure")).toBe(0);

    const fresh = startState(startTheta("none", "average"));
    expect(standardError(fresh)).toBeCloseTo(1.4142, 4);
    expect(scoreRange(fresh).mid).toBe(503);
    expect(questionsToPrecision(fresh)).toBe(14);
  });

  it.each([
    [224, "A1", "foundation"],
    [225, "A2", "starter"],
    [549, "A2", "starter"],
    [550, "B1", "standard"],
    [785, "B2+", "advanced"],
  ])("a score of %i is %s, %s", (score, cefr, course) => {
    expect(levelForScore(score)).toEqual({ cefr, course });
  });

  it("keeps every ability within its bounds, so the range stays within 60 to 990", () => {
    expect(posteriorMode(3, Array(30).fill({ id: "x", area: "vocab", skill: null, b: 2, outcome: "correct" }))).toBe(3);
    expect(posteriorMode(-3, Array(30).fill({ id: "x", area: "vocab", skill: null, b: -2.5, outcome: "wrong" }))).toBe(
      -3,
    );
    const top = { ...startState(3), info: informationAt([], 3) };
    expect(scoreRange(top).high).toBe(990);
    expect(scoreRange(startState(-9)).low).toBe(60);
    expect(scoreForTheta(-0.5)).toBe(503);
  });
});

const items = await placementContent("ja");

describe("placement sittings of simulated learners", () => {
  const form = (experience: string) => ({ purpose: "toeic" as const, experience, confidence: "average" as const });

  // Runs one sitting to its end with the real item choice and stop rules.
  function sit(answer: (b: number) => boolean, experience: string, random: () => number): PlacementSession {
    let session = startSession(items, new Set(), form(experience), "sim", random)!;
    for (;;) {
      const current = session.current!;
      const choice = answer(current.b) ? current.question.answer : "none";
      session = answerCurrent(session, choice).session;
      if (shouldStop(session.state, placementAreaOrder)) return session;
      const next = chooseNext(session);
      if (!next) return session;
      session = { ...session, current: next };
    }
  }

  it("places a learner who answers everything right at the top from every start", () => {
    for (const { key } of experiences) {
      const session = sit(() => true, key, seeded(7));
      const { mid } = scoreRange(session.state);
      expect(session.state.answered).toBeGreaterThanOrEqual(8);
      expect(session.state.answered).toBeLessThanOrEqual(20);
      expect(mid, key).toBeGreaterThanOrEqual(950);
      expect(levelForScore(mid).course).toBe("advanced");
    }
  });

  it("places learners answering by the Rasch model near their own score, on average", () => {
    const random = seeded(2024);
    for (const ability of [-2.5, -1.5, -0.5, 0.5, 1.5, 2.5]) {
      const errors: number[] = [];
      for (let run = 0; run < 60; run += 1) {
        const session = sit((b) => random() < 1 / (1 + Math.exp(-(ability - b))), "none", random);
        errors.push(scoreRange(session.state).mid - scoreForTheta(ability));
      }
      const bias = errors.reduce((sum, e) => sum + e, 0) / errors.length;
      const rmse = Math.sqrt(errors.reduce((sum, e) => sum + e * e, 0) / errors.length);
      // Seen: bias +46, +49, -38, -42, -61, -65 and error 85 to 101 points from the weakest to the strongest.
      expect(Math.abs(bias), `bias at ${ability}`).toBeLessThan(80);
      expect(rmse, `error at ${ability}`).toBeLessThan(130);
    }
    // Hundreds of whole sittings: a busy machine may take a while over them.
  }, 120_000);
});
