import { toeicLr } from "./examDefinition";
import { scoreBand } from "./scoreBand";

describe("score band", () => {
  it.each([
    // accuracy, answered, low, mid, high, confidence
    [0.5, 10, 350, 500, 650, "low"],
    [0.5, 100, 450, 500, 550, "high"],
    [1, 10, 900, 990, 990, "low"],
    [0, 30, 10, 10, 40, "medium"],
    [0.75, 20, 640, 745, 825, "medium"],
  ] as const)("%f right of %i answers is %i to %i around %i (%s)", (accuracy, answered, low, mid, high, confidence) => {
    expect(scoreBand(toeicLr, accuracy, answered)).toEqual({ low, mid, high, confidence });
  });

  it("gives the whole scale without answers, and stays on the scale and its steps", () => {
    expect(scoreBand(toeicLr, 0, 0)).toEqual({ low: 10, high: 990, mid: 10, confidence: "low" });
    for (const [accuracy, answered] of [
      [0.33, 3],
      [0.91, 7],
      [1.4, 5],
      [-0.2, 5],
      [Number.NaN, 5],
    ]) {
      const band = scoreBand(toeicLr, accuracy, answered);
      for (const score of [band.low, band.mid, band.high]) {
        expect(score % toeicLr.scoreStep).toBe(0);
        expect(score).toBeGreaterThanOrEqual(10);
        expect(score).toBeLessThanOrEqual(990);
      }
      expect(band.low).toBeLessThanOrEqual(band.mid);
      expect(band.mid).toBeLessThanOrEqual(band.high);
    }
  });

  it("narrows as answers grow", () => {
    const width = (answered: number) => {
      const band = scoreBand(toeicLr, 0.6, answered);
      return band.high - band.low;
    };
    expect(width(5)).toBeGreaterThan(width(20));
    expect(width(20)).toBeGreaterThan(width(80));
  });
});
