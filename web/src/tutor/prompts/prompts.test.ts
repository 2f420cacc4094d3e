import { describe, expect, it } from "vitest";
import { listeningItem, readingItem, type PageContextItem } from "@/content/pageContext/pageContext";
import type { ListeningQuestion, ReadingQuestion } from "@/content/schemas";
import { rolePlayScenarios } from "./rolePlay";
import { rolePlayTurn, tutorTurn } from "./turns";
import { questionBlock, tutorPrompt, weaknessBlock } from "./tutorPrompt";
import type { AiRunner } from "@/ai/runner";

const reading: ReadingQuestion = {
  id: "r1",
  part: 5,
  stem: "The report was submitted ___ Friday.",
  choices: [
    { key: "A", text: "on" },
    { key: "B", text: "in" },
  ],
  answer: "A",
  explanation: " 曜日には on を使う。 ",
};

const photo: ListeningQuestion = {
  id: "l1",
  part: 1,
  script: "",
  imageUrl: "https://example.invalid/p.png",
  stem: "写真",
  choices: ["A", "B", "C", "D"].map((key) => ({ key, text: `She is ${key}.` })),
  answer: "C",
};

describe("page context items", () => {
  it("a photo question shows only the keys until graded, then its transcript and full choices", () => {
    const open = listeningItem(photo, { n: 2, picked: "B", graded: false });
    expect(open).toEqual({
      label: "問 2・Part 1 (リスニング)",
      question: "(写真描写: 写真を見て、音声で流れる 4 つの描写から選ぶ。写真はあなたには見えない)",
      choices: ["(A)", "(B)", "(C)", "(D)"],
      picked: "(B)",
      answer: "(C)",
      status: "answered",
    });
    const graded = listeningItem(photo, { n: 2, picked: "B", graded: true });
    expect(graded.choices[0]).toBe("(A) She is A.");
    expect(graded.passage).toBe("台本:\n(A) She is A.\n(B) She is B.\n(C) She is C.\n(D) She is D.");
  });

  it("a response question's transcript holds the statement and the responses", () => {
    const response = { ...photo, part: 2, script: "Where is the lobby?", choices: photo.choices.slice(0, 3) };
    expect(listeningItem(response, { n: 1, graded: true }).passage).toBe(
      "台本:\nWhere is the lobby?\n(A) She is A.\n(B) She is B.\n(C) She is C.",
    );
  });
});

describe("question block", () => {
  const item = (n: number, patch: Partial<PageContextItem> = {}) => ({
    ...readingItem(reading, { n, graded: false }),
    ...patch,
  });

  it("tells the state of each question and gives answers only for graded ones", () => {
    const block = questionBlock({
      mode: "practice",
      items: [item(1), readingItem(reading, { n: 2, picked: "B", graded: true })],
    });
    expect(block).toBe(
      [
        "【いまの画面の問題】(採点前の問題は正解を言わずヒントだけ。採点済みの問題は正解と解説まで答えてよい)",
        "■ 問 1・Part 5 — 未回答\nThe report was submitted ___ Friday.\n(A) on / (B) in",
        "■ 問 2・Part 5 — 採点済み\nThe report was submitted ___ Friday.\n(A) on / (B) in\n学習者の答え: (B)\n正解: (A)\n解説: 曜日には on を使う。",
      ].join("\n\n"),
    );
  });

  it("during the placement test it forbids answers and hints", () => {
    expect(questionBlock({ mode: "test", items: [item(1)] })).toMatch(/^【いまの画面の問題】\(診断の最中。/);
    expect(questionBlock({ mode: "test", items: [] })).toBeNull();
    expect(questionBlock(null)).toBeNull();
  });

  it("keeps a first question however long, and tells how many were left out", () => {
    const long = item(1, { question: "x".repeat(12_500) });
    const block = questionBlock({ mode: "practice", items: [long, item(2), item(3)] })!;
    expect(block).toContain("x".repeat(12_500));
    expect(block).not.toContain("問 2");
    expect(block.endsWith("(ほかに 2 問あるが、長いので省略。必要なら学習者に貼ってもらう)")).toBe(true);
  });

  it("stops at the item that would pass the limit", () => {
    const items = Array.from({ length: 40 }, (_, i) => item(i + 1, { question: "y".repeat(1_000) }));
    const block = questionBlock({ mode: "practice", items })!;
    const taken = block.split("\n\n").filter((part) => part.startsWith("■")).length;
    expect(taken).toBeGreaterThan(5);
    expect(block).toContain(`(ほかに ${40 - taken} 問あるが`);
    expect(block.length).toBeLessThan(12_000 + 200);
  });
});

describe("tutor prompt", () => {
  const context = {
    screen: "復習",
    screens: [
      { id: "home", label: "ホーム" },
      { id: "unknown-page", label: "なにか" },
    ],
  };

  it("the first turn lists the screens with links and guide texts, then the blocks and the message", () => {
    const prompt = tutorPrompt(
      "3 問目のヒントください",
      { ...context, weakness: "【学習者の弱点】W", questions: null },
      true,
    );
    expect(prompt).toContain("\nアプリの画面:\n- [ホーム](quill:page/home): 診断の前は 5 分のライブ診断の入口だけ。");
    expect(prompt).toContain("\n- [なにか](quill:page/unknown-page)\n");
    expect(
      prompt.endsWith(
        "いま学習者が開いている画面: 復習\n\n【学習者の弱点】W\n\n(いまの画面には問題は出ていません)\n\n学習者: 3 問目のヒントください",
      ),
    ).toBe(true);
  });

  it("a later turn repeats only the screen and the blocks it is given", () => {
    expect(tutorPrompt("はい", context, false)).toBe(
      "(家庭教師として短く答えてください。【話し手の設定】があればその口調で。画面を案内するときは一覧のリンクの形で。いま学習者が開いている画面: 復習)\n\n学習者: はい",
    );
  });

  it.each([
    {
      summary: {
        band: { band: 2, label: "入門" },
        weak: [{ part: 5, label: "前置詞", accuracy: 0.4, recentAnswered: 5, answered: 12 }],
        answered: 12,
      },
      lines: ["自分の難易度の帯: 2 (入門)", "- Part 5 前置詞: 正答率 40% (直近 5 問・これまで 12 問)"],
    },
    {
      summary: {
        band: null,
        weak: [{ part: 7, label: "推測", accuracy: null, recentAnswered: 0, answered: 0 }],
        answered: 3,
      },
      lines: ["- Part 7 推測: 正答率 — (直近 0 問・これまで 0 問)"],
    },
    {
      summary: { band: null, weak: [], answered: 0 },
      lines: ["(まだ観点つきの問題を解いた記録が無い。弱点は分からない)"],
    },
    {
      summary: { band: null, weak: [], answered: 9 },
      lines: ["(正答率が低い観点は今のところ無い。観点つきの解答 9 問。解答が少ない観点はまだ判定していない)"],
    },
  ])("weakness block $lines", ({ summary, lines }) => {
    expect(weaknessBlock(summary).split("\n").slice(1)).toEqual(lines);
  });
});

describe("turns", () => {
  function recordingRunner() {
    const requests: Array<Record<string, unknown>> = [];
    const runner = {
      run: async (request: Record<string, unknown>) => {
        requests.push(request);
        return { text: "  Hi there!  \n", sessionId: "s-2" };
      },
    } as unknown as AiRunner;
    return { runner, requests };
  }
  const options = { model: "sonnet", language: "ja" } as const;
  const scenario = rolePlayScenarios[2];

  it("a role-play turn without a session tells the history again; with one it resumes briefly", async () => {
    const { runner, requests } = recordingRunner();
    const history = [{ role: "assistant", text: "What can I get you?" }] as const;
    expect(
      await rolePlayTurn(runner, "A latte, please.", null, undefined, options, {
        scenario,
        band: 1,
        history: [...history],
      }),
    ).toEqual({
      reply: "Hi there!",
      sessionId: "s-2",
    });
    await rolePlayTurn(runner, "Thanks.", "s-2", undefined, options, { scenario, band: 1, history: [...history] });
    expect(requests[0]).toMatchObject({ purpose: "coach", model: "sonnet" });
    expect(requests[0]).not.toHaveProperty("resume");
    expect(requests[0].prompt).toContain("Scene: You are a friendly cafe/restaurant server");
    expect(requests[0].prompt).toContain("- Use very simple, short English (A2 level).");
    expect(requests[0].prompt).toContain("The conversation so far:\nPartner: What can I get you?\n");
    expect(requests[1]).toMatchObject({ resume: "s-2" });
    expect(String(requests[1].prompt).startsWith("(Continue the role-play.")).toBe(true);
  });

  it("a tutor turn is a first turn exactly when there is no session", async () => {
    const { runner, requests } = recordingRunner();
    const context = { screen: "ホーム", screens: [] };
    await tutorTurn(runner, "こんにちは", context, null, undefined, options);
    await tutorTurn(runner, "こんにちは", context, "s-2", undefined, options);
    expect(String(requests[0].prompt).startsWith("あなたは英語学習デスクトップアプリ")).toBe(true);
    expect(String(requests[1].prompt).startsWith("(家庭教師として短く答えてください。")).toBe(true);
    expect(requests[1].resume).toBe("s-2");
  });
});
