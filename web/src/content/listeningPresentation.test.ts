import { listeningPartRules, shownScript, spokenText } from "./listeningPresentation";

const choices = [
  { key: "A", text: "In the lobby." },
  { key: "B", text: "At three." },
  { key: "C", text: "Yes, I did." },
];

describe("listening presentation", () => {
  test.each([
    [1, "A. In the lobby. B. At three. C. Yes, I did.", "(A) In the lobby.\n(B) At three.\n(C) Yes, I did."],
    [
      2,
      "When does it start? A. In the lobby. B. At three. C. Yes, I did.",
      "When does it start?\n(A) In the lobby.\n(B) At three.\n(C) Yes, I did.",
    ],
    [3, "When does it start?", "When does it start?"],
    [4, "When does it start?", "When does it start?"],
  ])("part %i speaks and shows its own form", (part, spoken, shown) => {
    const question = { part, script: part === 1 ? "" : "When does it start?", choices };
    expect(spokenText(question)).toBe(spoken);
    expect(shownScript(question)).toBe(shown);
  });

  test.each([
    [1, { showImage: true, showStem: false, hideChoiceText: true }],
    [2, { showImage: false, showStem: false, hideChoiceText: true }],
    [3, { showImage: false, showStem: true, hideChoiceText: false }],
    [4, { showImage: false, showStem: true, hideChoiceText: false }],
  ])("part %i rules", (part, rules) => {
    expect(listeningPartRules(part)).toEqual(rules);
  });
});
