import { ListeningQuestion, QuestionPool, ReadingQuestion, formatIssues } from "./schemas";

const choices = ["A", "B", "C", "D"].map((key) => ({ key, text: `choice ${key}` }));
const listening = { id: "q1", part: 3, script: "M: Hello.\nW: Hi.", stem: "Who is speaking?", choices, answer: "B" };
const reading = { id: "r1", part: 5, stem: "The report ___ late.", choices, answer: "A" };

type Case = [name: string, schema: typeof ListeningQuestion | typeof ReadingQuestion, input: object, message: string];

// An empty message means the record passes.
const cases: Case[] = [
  ["valid part 3 question", ListeningQuestion, listening, ""],
  [
    "part 2 with an empty script",
    ListeningQuestion,
    { ...listening, part: 2, script: "" },
    "script: Part2〜4 は script (聞こえる発言・会話・説明文) が必須です",
  ],
  [
    "part 4 with a blank script",
    ListeningQuestion,
    { ...listening, part: 4, script: " \n " },
    "script: Part2〜4 は script (聞こえる発言・会話・説明文) が必須です",
  ],
  [
    "part 1 without a picture",
    ListeningQuestion,
    { ...listening, part: 1, script: "" },
    "imageUrl: Part1 は写真 (imageUrl か imagePath) が必須です",
  ],
  ["part 1 with a local photo", ListeningQuestion, { ...listening, part: 1, imagePath: ".quill/images/desk.png" }, ""],
  [
    "answer not among the keys",
    ListeningQuestion,
    { ...listening, answer: "E" },
    "answer: answer は choices のいずれかの key と一致する必要があります",
  ],
  [
    "checks reported in order",
    ListeningQuestion,
    { ...listening, part: 2, script: "", answer: "E" },
    "answer: answer は choices のいずれかの key と一致する必要があります; script: Part2〜4 は script (聞こえる発言・会話・説明文) が必須です",
  ],
  [
    "imagePath outside .quill/images",
    ListeningQuestion,
    { ...listening, imagePath: ".quill/other/desk.png" },
    "imagePath: .quill/images/ 以下の png・jpg・webp ファイルを指定してください",
  ],
  [
    "imagePath climbing out",
    ListeningQuestion,
    { ...listening, imagePath: ".quill/images/../secret.png" },
    "imagePath: .quill/images/ 以下の png・jpg・webp ファイルを指定してください",
  ],
  [
    "imagePath with gif",
    ListeningQuestion,
    { ...listening, imagePath: ".quill/images/desk.gif" },
    "imagePath: .quill/images/ 以下の png・jpg・webp ファイルを指定してください",
  ],
  ["imagePath in a sub-folder", ListeningQuestion, { ...listening, imagePath: ".quill/images/set_1/a-b.webp" }, ""],
  ["part 5 as listening", ListeningQuestion, { ...listening, part: 5 }, "part: 4 以下の整数が必要です"],
  ["setNo 11", ListeningQuestion, { ...listening, setId: "s", setNo: 11 }, "setNo: 10 以下の整数が必要です"],
  [
    "audioUrl not a URL",
    ListeningQuestion,
    { ...listening, audioUrl: "audio/x.mp3" },
    "audioUrl: URL の形式ではありません",
  ],
  [
    "one choice only",
    ReadingQuestion,
    { ...reading, choices: choices.slice(0, 1) },
    "choices: 選択肢は 2 つ以上必要です",
  ],
  [
    "empty choice text",
    ReadingQuestion,
    { ...reading, choices: [...choices.slice(0, 3), { key: "D", text: "" }] },
    "choices.3.text: 1 文字以上必要です",
  ],
  ["difficulty 6", ReadingQuestion, { ...reading, difficulty: 6 }, "difficulty: 5 以下の整数が必要です"],
  [
    "skill of 41 characters",
    ReadingQuestion,
    { ...reading, skill: "x".repeat(41) },
    "skill: 40 文字以内にしてください",
  ],
  ["reading part 9 needs only a positive part", ReadingQuestion, { ...reading, part: 9 }, ""],
  ["reading part 0", ReadingQuestion, { ...reading, part: 0 }, "part: 1 以上の整数が必要です"],
  [
    "reading answer not among the keys",
    ReadingQuestion,
    { ...reading, answer: "E" },
    "answer: answer は choices のいずれかの key と一致する必要があります",
  ],
];

describe("question schemas", () => {
  test.each(cases)("%s", (_name, schema, input, message) => {
    const result = schema.safeParse(input);
    expect(result.success ? "" : formatIssues(result.error)).toBe(message);
  });

  test("one invalid question makes the whole pool invalid, reported by its path", () => {
    const pool = {
      examId: "toeic-lr",
      part: 5,
      questions: [reading, { ...reading, id: "r2", answer: "Z" }],
      usedIds: [],
    };
    const result = QuestionPool.safeParse(pool);
    expect(result.success).toBe(false);
    expect(formatIssues(result.error!)).toBe(
      "questions.1.answer: answer は choices のいずれかの key と一致する必要があります",
    );
  });
});
