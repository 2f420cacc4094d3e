import { applyOverlay } from "./overlay";

const choices = ["A", "B", "C", "D"].map((key) => ({ key, text: `日本語 ${key}` }));
const record = {
  id: "q1",
  explanation: "日本語の解説",
  choices,
  i18n: {
    ko: { explanation: "  ", choices: [{ key: "A", text: "한국어" }], stem: "질문" },
    "zh-TW": { explanation: "中文解說", choices: choices.slice(0, 3), nested: { x: 1 } },
  },
};

describe("applyOverlay", () => {
  test("a blank text and a list of another length leave the Japanese in place", () => {
    expect(applyOverlay(record, "ko")).toEqual({ id: "q1", explanation: "日本語の解説", choices, stem: "질문" });
    expect(applyOverlay(record, "zh-TW")).toEqual({ id: "q1", explanation: "中文解說", choices });
  });

  test("a list of the same length replaces the whole list", () => {
    const korean = ["A", "B", "C", "D"].map((key) => ({ key, text: `한국어 ${key}` }));
    const overlaid = applyOverlay({ ...record, i18n: { ko: { choices: korean } } }, "ko");
    expect(overlaid.choices).toBe(korean);
  });

  test("ja, or a locale without an overlay, returns the record without i18n and untouched", () => {
    for (const locale of ["ja", "ko"]) {
      const copy = applyOverlay({ id: "q2", explanation: "解説", i18n: { "zh-TW": { explanation: "解說" } } }, locale);
      expect(copy).toEqual({ id: "q2", explanation: "解説" });
    }
    expect(record.explanation).toBe("日本語の解説");
    expect(record.i18n.ko.stem).toBe("질문");
  });
});
