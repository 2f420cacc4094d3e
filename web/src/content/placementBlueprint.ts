// What the placement items test, per area and step: the exam part they are written as, the rules
// their authors follow, and the points with how many of the step's 7 items each takes. The screen
// names a point by its label; the content test checks the built-in items against the counts.
import { markText } from "@/i18n/translate";
import { placementAreas, type PlacementArea as Area } from "./tables";

export interface BlueprintPoint {
  id: string;
  /** A translation key. */
  label: string;
  guide: string;
  items: number;
}

export interface BlueprintStep {
  area: Area;
  step: number;
  /** Vocabulary items ask for a word's meaning, which no exam part asks as such: 0. */
  examPart: number;
  rules: readonly string[];
  points: readonly BlueprintPoint[];
}

export const ITEMS_PER_STEP = 7;
export const STEPS = [1, 2, 3, 4, 5, 6, 7] as const;

type PointText = readonly [id: string, label: string, guide: string];

const grammarPoints: readonly (readonly PointText[])[] = [
  [
    ["be-verb", markText("be 動詞"), "主語の人称と数に合う am / is / are / was / were を選ぶ"],
    ["present", markText("一般動詞の現在形"), "3 人称単数の -s と、主語に合う do / does を選ぶ"],
    ["pronoun", markText("代名詞の形"), "主格・所有格・目的格・所有代名詞を文中の位置で選び分ける"],
    ["can", markText("助動詞 can"), "can の後ろの原形、否定と疑問の形を選ぶ"],
  ],
  [
    ["progressive", markText("現在進行形"), "be 動詞 + -ing の形と、進行形を示す語句 (now など)"],
    ["past", markText("過去形"), "過去を示す語句に合う過去形 (不規則変化を含む)"],
    ["future", markText("未来の言い方"), "will と be going to、未来を示す語句"],
    ["prep-basic", markText("基本の前置詞"), "時と場所の in / on / at など"],
  ],
  [
    ["comparison", markText("比較"), "比較級・最上級・as ... as の形"],
    ["to-ing", markText("不定詞と動名詞"), "動詞の後ろに来る to 不定詞と動名詞の選び分け"],
    ["conj-basic", markText("基本の接続詞"), "and / but / because / when / if などの意味のつながり"],
    ["modal", markText("助動詞"), "must / should / may / have to などの意味の違い"],
  ],
  [
    ["perfect", markText("現在完了"), "have + 過去分詞と、for / since / already / yet"],
    ["passive", markText("受け身"), "be + 過去分詞、主語が動作を受ける文"],
    ["relative-subject", markText("関係代名詞 (主格)"), "人と物で who / which / that を選ぶ"],
    ["participle-adj", markText("名詞を修飾する分詞"), "現在分詞と過去分詞のどちらが名詞を修飾するか"],
  ],
  [
    ["relative-object", markText("関係詞 (目的格・whose・関係副詞)"), "目的格の関係代名詞、whose、where / when"],
    ["past-perfect", markText("過去完了"), "過去のある時点より前のことを表す had + 過去分詞"],
    ["subjunctive-past", markText("仮定法過去"), "現在の事実と違う仮定の If + 過去形, would + 原形"],
    ["causative", markText("使役・知覚動詞"), "make / let / have / see の後ろの原形・分詞"],
  ],
  [
    ["subjunctive-pp", markText("仮定法過去完了"), "過去の事実と違う仮定の had + 過去分詞, would have + 過去分詞"],
    ["participle-clause", markText("分詞構文"), "文頭の分詞の形 (能動・受動・完了)"],
    ["word-form", markText("品詞の判断"), "空所の位置から名詞・動詞・形容詞・副詞を選ぶ"],
    ["conj-vs-prep", markText("接続詞と前置詞"), "後ろが節か名詞句かで although / despite などを選ぶ"],
  ],
  [
    ["inversion", markText("倒置"), "否定語や Only で始まる文の語順、仮定法の if の省略"],
    ["verb-pattern", markText("動詞の語法"), "動詞ごとに決まった目的語や補語の形"],
    ["noun-clause", markText("名詞節・複合関係詞"), "what / whether / whoever などで始まる節"],
    ["perfect-infinitive", markText("準動詞の完了形・受け身形"), "to have done、being done などの形"],
  ],
];

const vocabPoints: readonly PointText[] = [
  ["noun", markText("名詞"), "文中の名詞の意味"],
  ["verb", markText("動詞"), "文中の動詞の意味"],
  ["adj-adv", markText("形容詞・副詞"), "文中の形容詞・副詞の意味"],
];

const readingFact: PointText = ["detail", markText("書いてある事実"), "本文にそのまま書かれている情報を見つける"];
const readingPurpose: PointText = [
  "purpose",
  markText("目的・主題"),
  "文書が何のために書かれたか、何について書かれたか",
];
const readingInference: PointText = ["inference", markText("推測"), "書かれていないが本文から確かに言えること"];

const talkPoints: readonly PointText[] = [
  ["who-what", markText("人・物"), "話し手が誰か、何について話しているか"],
  ["number-time", markText("数・時"), "数・値段・時刻・曜日を聞き取る"],
  ["place-action", markText("場所・行動"), "どこで話しているか、何をするか"],
];

const responsePoints: readonly PointText[] = [
  ["wh", markText("wh 疑問"), "疑問詞で始まる質問にかみ合う応答"],
  ["yesno-request", markText("Yes/No・依頼・提案"), "Yes/No 疑問・依頼・提案への応答"],
  ["statement-indirect", markText("平叙文・間接的な応答"), "平叙文への応答、Yes/No を言わない遠回しな応答"],
];

// Fixed by how often each kind of question is heard at that step, not spread evenly.
const responseCounts: Record<number, readonly number[]> = { 4: [3, 3, 1], 5: [3, 2, 2], 6: [2, 2, 3], 7: [2, 2, 3] };

const commonRules = [
  "正解は 1 つだけにし、解説で正解の理由とすべての誤答の誤りを述べる",
  "正解の選択肢は本文の言い換えにし、本文の語をそのまま使うのは誤答のほうにする",
  "選択肢の長さ・形をそろえ、長さや言い方で正解が分からないようにする",
];

const areaRules: Record<Area, (step: number) => readonly string[]> = {
  grammar: () => ["空所 1 つの英文に、同じ語の別の形や同じ働きの語を 4 つ並べる"],
  vocab: () => ["下線の語を含む英文を示し、その語の意味に最も近い日本語を 4 つから選ばせる"],
  reading: (step) =>
    step <= 3
      ? ["短い掲示や案内を読ませ、日本語で問い、日本語の選択肢から選ばせる"]
      : ["英語の文書を読ませ、英語で問い、英語の選択肢から選ばせる", "1 つの文書は 1 問だけに使う"],
  listening: (step) =>
    step <= 3
      ? ["短い説明文を聞かせ、日本語で問い、日本語の選択肢から選ばせる"]
      : ["発言を 1 つ聞かせ、最も適切な応答を 3 つから選ばせる", "質問の語をくり返す応答や似た音の語は誤答に使う"],
};

function examPartOf(area: Area, step: number): number {
  if (area === "grammar") return 5;
  if (area === "vocab") return 0;
  if (area === "reading") return 7;
  return step <= 3 ? 4 : 2;
}

function pointTextsOf(area: Area, step: number): readonly PointText[] {
  if (area === "grammar") return grammarPoints[step - 1];
  if (area === "vocab") return vocabPoints;
  if (area === "reading")
    return step <= 3 ? [readingFact, readingPurpose] : [readingFact, readingPurpose, readingInference];
  return step <= 3 ? talkPoints : responsePoints;
}

/** The step's items spread evenly over its points, the first points taking the remainder. */
function evenCounts(points: number): number[] {
  return Array.from(
    { length: points },
    (_, index) => Math.floor(ITEMS_PER_STEP / points) + (index < ITEMS_PER_STEP % points ? 1 : 0),
  );
}

export const placementBlueprint: readonly BlueprintStep[] = placementAreas.flatMap((area) =>
  STEPS.map((step) => {
    const texts = pointTextsOf(area, step);
    const counts = area === "listening" && step >= 4 ? responseCounts[step] : evenCounts(texts.length);
    return {
      area,
      step,
      examPart: examPartOf(area, step),
      rules: [...areaRules[area](step), ...commonRules],
      points: texts.map(([id, label, guide], index) => ({ id, label, guide, items: counts[index] })),
    };
  }),
);

/** The blueprint of one area and step. */
export function blueprintStep(area: Area, step: number): BlueprintStep | undefined {
  return placementBlueprint.find((entry) => entry.area === area && entry.step === step);
}

const pointLabels = new Map(
  placementBlueprint.flatMap((entry) => entry.points.map((point) => [point.id, point.label])),
);

/** The point's label (a translation key), or null when the id names no point; the caller then shows the id. */
export const pointLabel = (skill: string): string | null => pointLabels.get(skill) ?? null;
