// The start form's choices with the abilities they stand for, and the words the result is told in.
// Every text here is a translation key.
import { thetaForScore, type Area } from "./placementModel";

export type Purpose = "toeic" | "speaking" | "both";
export const purposes: readonly { key: Purpose; label: string }[] = [
  { key: "toeic", label: "TOEIC の点を上げたい" },
  { key: "speaking", label: "話せるようになりたい" },
  { key: "both", label: "両方" },
];

export type Confidence = "unsure" | "average" | "confident";
export const confidences: readonly { key: Confidence; label: string; theta: number }[] = [
  { key: "unsure", label: "中学英語から不安", theta: -1.5 },
  { key: "average", label: "ふつう", theta: -0.5 },
  { key: "confident", label: "得意なほう", theta: 0.5 },
];

type Report = { eiken: EikenGrade } | { toeic: number } | null;
type EikenGrade = "5" | "4" | "3" | "pre2" | "2" | "pre1" | "1";

const eikenTheta: Record<EikenGrade, number> = { "5": -2.6, "4": -2.3, "3": -2, pre2: -1, "2": 0, pre1: 1.6, "1": 2.6 };

export const experiences: readonly { key: string; label: string; report: Report }[] = [
  { key: "none", label: "どちらも受けたことがない・覚えていない", report: null },
  { key: "eiken3", label: "英検 3 級まで", report: { eiken: "3" } },
  { key: "eikenPre2", label: "英検 準 2 級", report: { eiken: "pre2" } },
  { key: "eiken2", label: "英検 2 級", report: { eiken: "2" } },
  { key: "eikenPre1", label: "英検 準 1 級以上", report: { eiken: "pre1" } },
  { key: "toeic300", label: "TOEIC 400 点くらいまで", report: { toeic: 300 } },
  { key: "toeic500", label: "TOEIC 400〜600 点くらい", report: { toeic: 500 } },
  { key: "toeic700", label: "TOEIC 600〜800 点くらい", report: { toeic: 700 } },
  { key: "toeic900", label: "TOEIC 800 点以上", report: { toeic: 880 } },
];

/** The ability a reported test stands for, or null when nothing was reported. */
export function priorTheta(experience: string): number | null {
  const report = experiences.find((option) => option.key === experience)?.report ?? null;
  if (report === null) return null;
  return "eiken" in report ? eikenTheta[report.eiken] : thetaForScore(report.toeic);
}

export function startTheta(experience: string, confidence: Confidence): number {
  return priorTheta(experience) ?? confidences.find((option) => option.key === confidence)?.theta ?? -0.5;
}

export const areaLabels: Record<Area, string> = { vocab: "語彙", grammar: "文法", listening: "聞く", reading: "読む" };

export const courseLabels: Record<string, string> = {
  foundation: "基礎コース",
  starter: "入門コース",
  standard: "標準コース",
  advanced: "発展コース",
};

export const eikenLabels: Record<string, string> = {
  A1: "英検 3 級前後",
  A2: "英検 準 2 級前後",
  B1: "英検 2 級前後",
  "B2+": "英検 準 1 級前後",
};

export const canDoLines: Record<string, readonly string[]> = {
  A1: [
    "あいさつや自己紹介など、ごく短い決まった言い方が分かる",
    "看板や短い案内から、時間や場所などの単語を拾える",
    "中学の初めに習う文の形（be 動詞・一般動詞）がおおむね分かる",
  ],
  A2: [
    "ゆっくり話してもらえれば、店や駅での短いやりとりが分かる",
    "予定や時間を伝える短いメールから、必要な情報を拾える",
    "中学で習う文法はおおむね分かる。時制や前置詞で迷うことがある",
  ],
  B1: [
    "職場の連絡や案内の要点が、だいたい分かる",
    "メールや記事を読んで、目的や次にすることがつかめる",
    "高校で習う文法の多くが使える。細かい語法で迷うことがある",
  ],
  "B2+": [
    "会議や説明の内容を、細かい所まで追える",
    "長めの文書を読み、書かれていないことも推し量れる",
    "語法や品詞の判断が速く、時間内に解き切る力がつきつつある",
  ],
};

// The points the placement items test, by id; the same id means the same point wherever it appears.
const pointLabels: Record<string, string> = {
  "be-verb": "be 動詞",
  present: "一般動詞の現在形",
  pronoun: "代名詞の形",
  can: "助動詞 can",
  progressive: "現在進行形",
  past: "過去形",
  future: "未来の言い方",
  "prep-basic": "基本の前置詞",
  comparison: "比較",
  "to-ing": "不定詞と動名詞",
  "conj-basic": "基本の接続詞",
  modal: "助動詞",
  perfect: "現在完了",
  passive: "受け身",
  "relative-subject": "関係代名詞 (主格)",
  "participle-adj": "名詞を修飾する分詞",
  "relative-object": "関係詞 (目的格・whose・関係副詞)",
  "past-perfect": "過去完了",
  "subjunctive-past": "仮定法過去",
  causative: "使役・知覚動詞",
  "subjunctive-pp": "仮定法過去完了",
  "participle-clause": "分詞構文",
  "word-form": "品詞の判断",
  "conj-vs-prep": "接続詞と前置詞",
  inversion: "倒置",
  "verb-pattern": "動詞の語法",
  "noun-clause": "名詞節・複合関係詞",
  "perfect-infinitive": "準動詞の完了形・受け身形",
  noun: "名詞",
  verb: "動詞",
  "adj-adv": "形容詞・副詞",
  detail: "書いてある事実",
  purpose: "目的・主題",
  inference: "推測",
  "who-what": "人・物",
  "number-time": "数・時",
  "place-action": "場所・行動",
  wh: "wh 疑問",
  "yesno-request": "Yes/No・依頼・提案",
  "statement-indirect": "平叙文・間接的な応答",
};

/** The point's label (a translation key), or null when the id names no point; the caller then shows the id. */
export const pointLabel = (skill: string): string | null => pointLabels[skill] ?? null;
