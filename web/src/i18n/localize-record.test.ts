import { localizeRecord } from "./localize-record";

const choices = [
  { key: "A", text: "apple" },
  { key: "B", text: "banana" },
];
const question = {
  id: "q1",
  part: 5,
  stem: "日本語の問題",
  choices,
  answer: "A",
  explanation: "日本語の解説",
};

describe("localizeRecord", () => {
  it.each<[string, string, Record<string, unknown>, Record<string, unknown>]>([
    ["a text replaces the field", "ko", { explanation: "한국어 해설" }, { explanation: "한국어 해설" }],
    ["a blank text keeps the Japanese", "ko", { explanation: "   " }, {}],
    ["a shorter list keeps the record's list", "zh-TW", { choices: [{ key: "A", text: "蘋果" }] }, {}],
    ["a locale without an overlay keeps the record", "zh-TW", {}, {}],
    [
      "a list of the same length replaces the texts item by item",
      "ko",
      {
        choices: [
          { key: "A", text: "사과" },
          { key: "B", text: "" },
        ],
      },
      { choices: [{ key: "A", text: "사과" }, choices[1]] },
    ],
    [
      "a list of bare texts replaces the choice texts",
      "ko",
      { choices: ["사과", "바나나"] },
      {
        choices: [
          { key: "A", text: "사과" },
          { key: "B", text: "바나나" },
        ],
      },
    ],
    ["identity and grading fields never change", "ko", { id: "x", part: "7", answer: "B" }, {}],
    [
      "choice keys never change",
      "ko",
      {
        choices: [
          { key: "C", text: "사과" },
          { key: "D", text: "바나나" },
        ],
      },
      {
        choices: [
          { key: "A", text: "사과" },
          { key: "B", text: "바나나" },
        ],
      },
    ],
    ["a text never replaces a list", "ko", { choices: "사과" }, {}],
  ])("%s", (_, locale, overlay, changed) => {
    const record = { ...question, i18n: { [locale]: overlay } };
    expect(localizeRecord(record, locale)).toEqual({ ...question, ...changed });
  });

  it("drops i18n in every locale, ja included, and leaves the record untouched", () => {
    const record = { ...question, i18n: { ko: { stem: "한국어 문제" } } };
    const frozen = structuredClone(record);
    expect(localizeRecord(record, "ja")).toEqual(question);
    expect(localizeRecord(record, "ko")).toEqual({ ...question, stem: "한국어 문제" });
    expect(record).toEqual(frozen);
  });
});
