import { bandForScore, toeicLr } from "./examDefinition";
import { findSkill, skillsOfPart } from "./skillTaxonomy";

describe("exam definition", () => {
  it.each([
    [10, 1],
    [545, 1],
    [546, 2],
    [665, 2],
    [666, 3],
    [795, 3],
    [796, 4],
    [990, 4],
    [1200, 4],
  ])("score %i is band %i", (score, band) => {
    expect(bandForScore(toeicLr, score)).toBe(band);
  });

  it("has no band without bands", () => {
    expect(bandForScore({ ...toeicLr, bands: [] }, 500)).toBeUndefined();
  });

  it("gives every part from 1 to 7 skills whose shares add up to 1", () => {
    for (const part of [1, 2, 3, 4, 5, 6, 7]) {
      const total = skillsOfPart(toeicLr.skills, part).reduce((sum, skill) => sum + (skill.share ?? 0), 0);
      expect(total, `part ${part}`).toBeCloseTo(1, 9);
    }
    expect(skillsOfPart(toeicLr.skills, 8)).toEqual([]);
  });

  it("keeps parts 3 and 4 apart though they come from one template", () => {
    expect(findSkill(toeicLr.skills, 4, "next-action")?.share).toBe(0.15);
    expect(findSkill(toeicLr.skills, 3, "next-action")?.share).toBe(0.2);
    expect(findSkill(toeicLr.skills, 3, "gist")?.guide.startsWith("会話")).toBe(true);
    expect(findSkill(toeicLr.skills, 4, "gist")?.guide.startsWith("説明文")).toBe(true);
    expect(findSkill(toeicLr.skills, 5, "detail")).toBeUndefined();
    expect(findSkill(toeicLr.skills, 7, "")).toBeUndefined();
  });
});
