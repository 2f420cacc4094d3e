// The start form's choices with the abilities they stand for, and the words the result is told in.
// Every text here is a translation key.
import { markText } from "@/i18n/translate";
import { thetaForScore, type Area } from "./placementModel";

export type Purpose = "toeic" | "speaking" | "both";
export const purposes: readonly { key: Purpose; label: string }[] = [
  { key: "toeic", label: markText("TOEIC の点を上げたい") },
  { key: "speaking", label: markText("話せるようになりたい") },
  { key: "both", label: markText("両方") },
];

export type Confidence = "unsure" | "average" | "confident";
export const confidences: readonly { key: Confidence; label: string; theta: number }[] = [
  { key: "unsure", label: markText("中学英語から不安"), theta: -1.5 },
  { key: "average", label: markText("ふつう"), theta: -0.5 },
  { key: "confident", label: markText("得意なほう"), theta: 0.5 },
];

type Report = { eiken: EikenGrade } | { toeic: number } | null;
type EikenGrade = "5" | "4" | "3" | "pre2" | "2" | "pre1" | "1";

const eikenTheta: Record<EikenGrade, number> = { "5": -2.6, "4": -2.3, "3": -2, pre2: -1, "2": 0, pre1: 1.6, "1": 2.6 };

export const experiences: readonly { key: string; label: string; report: Report }[] = [
  { key: "none", label: markText("どちらも受けたことがない・覚えていない"), report: null },
  { key: "eiken3", label: markText("英検 3 級まで"), report: { eiken: "3" } },
  { key: "eikenPre2", label: markText("英検 準 2 級"), report: { eiken: "pre2" } },
  { key: "eiken2", label: markText("英検 2 級"), report: { eiken: "2" } },
  { key: "eikenPre1", label: markText("英検 準 1 級以上"), report: { eiken: "pre1" } },
  { key: "toeic300", label: markText("TOEIC 400 点くらいまで"), report: { toeic: 300 } },
  { key: "toeic500", label: markText("TOEIC 400〜600 点くらい"), report: { toeic: 500 } },
  { key: "toeic700", label: markText("TOEIC 600〜800 点くらい"), report: { toeic: 700 } },
  { key: "toeic900", label: markText("TOEIC 800 点以上"), report: { toeic: 880 } },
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

export const areaLabels: Record<Area, string> = {
  vocab: markText("語彙"),
  grammar: markText("文法"),
  listening: markText("聞く"),
  reading: markText("読む"),
};

export const courseLabels: Record<string, string> = {
  foundation: markText("基礎コース"),
  starter: markText("入門コース"),
  standard: markText("標準コース"),
  advanced: markText("発展コース"),
};

export const eikenLabels: Record<string, string> = {
  A1: markText("英検 3 級前後"),
  A2: markText("英検 準 2 級前後"),
  B1: markText("英検 2 級前後"),
  "B2+": markText("英検 準 1 級前後"),
};

export const canDoLines: Record<string, readonly string[]> = {
  A1: [
    markText("あいさつや自己紹介など、ごく短い決まった言い方が分かる"),
    markText("看板や短い案内から、時間や場所などの単語を拾える"),
    markText("中学の初めに習う文の形（be 動詞・一般動詞）がおおむね分かる"),
  ],
  A2: [
    markText("ゆっくり話してもらえれば、店や駅での短いやりとりが分かる"),
    markText("予定や時間を伝える短いメールから、必要な情報を拾える"),
    markText("中学で習う文法はおおむね分かる。時制や前置詞で迷うことがある"),
  ],
  B1: [
    markText("職場の連絡や案内の要点が、だいたい分かる"),
    markText("メールや記事を読んで、目的や次にすることがつかめる"),
    markText("高校で習う文法の多くが使える。細かい語法で迷うことがある"),
  ],
  "B2+": [
    markText("会議や説明の内容を、細かい所まで追える"),
    markText("長めの文書を読み、書かれていないことも推し量れる"),
    markText("語法や品詞の判断が速く、時間内に解き切る力がつきつつある"),
  ],
};
