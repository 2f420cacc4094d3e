// The placement test's measure: a Rasch ability estimate with its information, the choice of the next
// item, the stop rules and the mapping of ability to a score range. Pure functions over plain state.
import { levelForScore } from "@/studyCore/statistics/learnerLevel";

export const INITIAL_INFO = 0.5;
export const TARGET_SUCCESS = 0.7;
export const TARGET_OFFSET = Math.log(TARGET_SUCCESS / (1 - TARGET_SUCCESS));
export const PRECISION_LIMIT = 0.55;
export const THETA_MIN = -3;
export const THETA_MAX = 3;
export const WARMUP_ANSWERS = 2;
export const MIN_ANSWERS = 8;
export const MAX_ANSWERS = 20;
export const ANSWERS_PER_AREA = 2;

export const placementAreaOrder = ["vocab", "grammar", "listening", "reading"] as const;
export type Area = (typeof placementAreaOrder)[number];

export type Outcome = "correct" | "wrong" | "unknown";

export interface AreaState {
  area: Area;
  answered: number;
  correct: number;
  /** Weighted sum of residuals against the area's own estimate. */
  resid: number;
  /** Weighted information gathered in the area. */
  info: number;
}

export interface HistoryEntry {
  id: string;
  area: Area;
  skill: string | null;
  b: number;
  outcome: Outcome;
}

export interface PlacementState {
  /** The starting estimate, which is also the centre of the prior. */
  prior: number;
  theta: number;
  info: number;
  answered: number;
  correct: number;
  /** In the order first met. */
  areas: AreaState[];
  history: HistoryEntry[];
}

/** What the model needs of an item. */
export interface MeasuredItem {
  area: string;
  b: number;
  question: { id: string; skill?: string };
}

export const clampTheta = (theta: number) => Math.min(THETA_MAX, Math.max(THETA_MIN, theta));

export const probability = (theta: number, b: number) => 1 / (1 + Math.exp(-(theta - b)));

export function startState(theta0: number): PlacementState {
  const theta = clampTheta(theta0);
  return { prior: theta, theta, info: INITIAL_INFO, answered: 0, correct: 0, areas: [], history: [] };
}

export const standardError = (state: Pick<PlacementState, "info">) => 1 / Math.sqrt(state.info);

const weightOf = (answeredBefore: number) => (answeredBefore < WARMUP_ANSWERS ? 0.5 : 1);
const scoreOf = (outcome: Outcome) => (outcome === "correct" ? 1 : 0);

export function areaState(state: PlacementState, area: string): AreaState | undefined {
  return state.areas.find((entry) => entry.area === area);
}

export function areaTheta(state: PlacementState, area: string): number {
  const entry = areaState(state, area);
  return entry ? clampTheta(state.theta + entry.resid / (entry.info + 1)) : state.theta;
}

/** Slope of the log posterior at theta; it falls strictly as theta grows. */
function posteriorSlope(prior: number, history: readonly HistoryEntry[], theta: number): number {
  let slope = -INITIAL_INFO * (theta - prior);
  history.forEach((entry, index) => {
    slope += weightOf(index) * (scoreOf(entry.outcome) - probability(theta, entry.b));
  });
  return slope;
}

/** The posterior mode within the ability bounds, found by halving the interval. */
export function posteriorMode(prior: number, history: readonly HistoryEntry[]): number {
  if (posteriorSlope(prior, history, THETA_MAX) >= 0) return THETA_MAX;
  if (posteriorSlope(prior, history, THETA_MIN) <= 0) return THETA_MIN;
  let low = THETA_MIN;
  let high = THETA_MAX;
  for (let step = 0; step < 60; step += 1) {
    const middle = (low + high) / 2;
    if (posteriorSlope(prior, history, middle) > 0) low = middle;
    else high = middle;
  }
  return (low + high) / 2;
}

/** The information of the prior and every answer, taken at theta. */
export function informationAt(history: readonly HistoryEntry[], theta: number): number {
  return history.reduce((info, entry, index) => {
    const p = probability(theta, entry.b);
    return info + weightOf(index) * p * (1 - p);
  }, INITIAL_INFO);
}

// After each answer the ability is the mode of the posterior of all answers so far: the Rasch likelihood
// of every answer (warm-up answers weighed half) times a normal prior centred on the starting estimate
// with the starting information. It is not one scoring step from the previous estimate, theta + w(y - p)
// / info: items are aimed where p is 0.7, so each right answer moves that step by about 0.3 / info while
// info grows by about 0.21 an item, and the steps shrink as fast as the answers come. A learner who
// answers all 20 items right from the "unsure" start (-1.5) ended at 1.4, a score of about 800, and
// could never reach the top. The mode weighs every answer again, so such a learner reaches 3 (990).
export function updateState(state: PlacementState, item: MeasuredItem, outcome: Outcome): PlacementState {
  const area = item.area as Area;
  const w = weightOf(state.answered);
  const y = scoreOf(outcome);
  const history: HistoryEntry[] = [
    ...state.history,
    { id: item.question.id, area, skill: item.question.skill ?? null, b: item.b, outcome },
  ];
  const theta = posteriorMode(state.prior, history);

  const pArea = probability(areaTheta(state, area), item.b);
  const previous = areaState(state, area) ?? { area, answered: 0, correct: 0, resid: 0, info: 0 };
  const updated: AreaState = {
    area,
    answered: previous.answered + 1,
    correct: previous.correct + y,
    resid: previous.resid + w * (y - pArea),
    info: previous.info + w * pArea * (1 - pArea),
  };
  const areas = areaState(state, area)
    ? state.areas.map((entry) => (entry.area === area ? updated : entry))
    : [...state.areas, updated];

  return {
    prior: state.prior,
    theta,
    info: informationAt(history, theta),
    answered: state.answered + 1,
    correct: state.correct + y,
    areas,
    history,
  };
}

/** The next item: the least-measured area first, at the difficulty the learner should pass 70 % of the time. */
export function selectItem<T extends MeasuredItem>(
  items: readonly T[],
  state: PlacementState,
  areas: readonly string[],
  excluded: ReadonlySet<string>,
): T | null {
  const candidates = items.filter((item) => !excluded.has(item.question.id) && areas.includes(item.area));
  if (candidates.length === 0) return null;

  const answeredIn = (area: string) => areaState(state, area)?.answered ?? 0;
  const area = areas
    .filter((name) => candidates.some((item) => item.area === name))
    .map((name, order) => ({ name, order }))
    .sort((a, b) => answeredIn(a.name) - answeredIn(b.name) || a.order - b.order)[0].name;

  const inArea = candidates.filter((item) => item.area === area);
  const lastSkill = state.history.at(-1)?.skill ?? null;
  const otherSkill = lastSkill === null ? [] : inArea.filter((item) => (item.question.skill ?? null) !== lastSkill);
  const pool = otherSkill.length > 0 ? otherSkill : inArea;

  const target =
    state.answered < WARMUP_ANSWERS ? Math.min(...pool.map((item) => item.b)) : areaTheta(state, area) - TARGET_OFFSET;
  let best = pool[0];
  for (const item of pool) {
    if (Math.abs(item.b - target) < Math.abs(best.b - target)) best = item;
  }
  return best;
}

export function shouldStop(state: PlacementState, areas: readonly string[]): boolean {
  if (state.answered >= MAX_ANSWERS) return true;
  if (state.answered < MIN_ANSWERS) return false;
  if (standardError(state) > PRECISION_LIMIT) return false;
  return areas.every((area) => (areaState(state, area)?.answered ?? 0) >= ANSWERS_PER_AREA);
}

const scoreTable: readonly (readonly [number, number])[] = [
  [-3, 60],
  [-2, 180],
  [-1, 400],
  [0, 605],
  [1, 730],
  [2, 890],
  [3, 990],
];

function interpolate(x: number, from: 0 | 1): number {
  const to = from === 0 ? 1 : 0;
  const first = scoreTable[0];
  const last = scoreTable[scoreTable.length - 1];
  if (x <= first[from]) return first[to];
  if (x >= last[from]) return last[to];
  for (let i = 1; i < scoreTable.length; i += 1) {
    const [a, b] = [scoreTable[i - 1], scoreTable[i]];
    if (x <= b[from]) return a[to] + ((x - a[from]) / (b[from] - a[from])) * (b[to] - a[to]);
  }
  return last[to];
}

/** The TOEIC total for an ability, rounded half up. */
export const scoreForTheta = (theta: number) => Math.floor(interpolate(theta, 0) + 0.5);

/** The ability for a TOEIC total, held within the ability bounds. */
export const thetaForScore = (score: number) => clampTheta(interpolate(score, 1));

export type ScoreRange = {
  low: number;
  high: number;
  mid: number;
};

export function scoreRange(state: PlacementState): ScoreRange {
  const se = standardError(state);
  return {
    low: scoreForTheta(state.theta - se),
    high: scoreForTheta(state.theta + se),
    mid: scoreForTheta(state.theta),
  };
}

export { levelForScore };

export type Focus = {
  area: Area;
  skill: string | null;
  answered: number;
  correct: number;
};

/** The weakest area measured at least twice, and within it the skill missed most often. */
export function focusOf(state: PlacementState): Focus | null {
  const measured = state.areas.filter((entry) => entry.answered >= ANSWERS_PER_AREA);
  if (measured.length === 0) return null;
  let weakest = measured[0];
  for (const entry of measured) {
    if (areaTheta(state, entry.area) < areaTheta(state, weakest.area)) weakest = entry;
  }
  const skills = skillTallies(state.history.filter((entry) => entry.area === weakest.area)).filter(
    (tally) => tally.answered >= 2 && tally.correct < tally.answered,
  );
  if (skills.length === 0) {
    return { area: weakest.area, skill: null, answered: weakest.answered, correct: weakest.correct };
  }
  let worst = skills[0];
  for (const tally of skills) {
    if (tally.correct / tally.answered < worst.correct / worst.answered) worst = tally;
  }
  return { area: weakest.area, skill: worst.skill, answered: worst.answered, correct: worst.correct };
}

export interface SkillTally {
  area: Area;
  skill: string;
  answered: number;
  correct: number;
}

/** Per skill, in the order first met; answers of items without a skill are left out. */
export function skillTallies(history: readonly HistoryEntry[]): SkillTally[] {
  const tallies: SkillTally[] = [];
  for (const entry of history) {
    if (entry.skill === null) continue;
    let tally = tallies.find((t) => t.area === entry.area && t.skill === entry.skill);
    if (!tally) {
      tally = { area: entry.area, skill: entry.skill, answered: 0, correct: 0 };
      tallies.push(tally);
    }
    tally.answered += 1;
    tally.correct += scoreOf(entry.outcome);
  }
  return tallies;
}

/** How many more answers the estimate needs, at the least informative rate, to count as precise. */
export const questionsToPrecision = (state: PlacementState) =>
  Math.max(1, Math.ceil((1 / PRECISION_LIMIT ** 2 - state.info) / 0.21));

export type HalfwayNote = { area: Area; skill: string; steady: boolean };

/** Points answered at least twice and either always or never right, first met first, at most two. */
export function halfwayNotes(state: PlacementState): HalfwayNote[] {
  return skillTallies(state.history)
    .filter((tally) => tally.answered >= 2 && (tally.correct === tally.answered || tally.correct === 0))
    .slice(0, 2)
    .map((tally) => ({ area: tally.area, skill: tally.skill, steady: tally.correct === tally.answered }));
}
