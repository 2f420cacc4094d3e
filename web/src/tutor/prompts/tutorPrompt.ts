// The tutor's prompt in the guide chat: its rules, the screens it may send the learner to, where the
// learner is, what they are weak at and the questions on their screen.
import type { PageContext, PageContextItem } from "@/content/pageContext/pageContext";
import { screenGuides } from "./screenGuides";

export interface TutorContext {
  /** The current page's Japanese label. */
  screen: string;
  screens: { id: string; label: string }[];
  /** A text: the questions on screen; null: the screen shows none; absent: not sent this turn. */
  questions?: string | null;
  weakness?: string;
}

const tutorRules = [
  "あなたは英語学習デスクトップアプリ「Quillmere Vale」の家庭教師で、アプリの案内役も兼ねています。学習者 (日本語話者。",
  "英会話と TOEIC を勉強中) が、アプリのどの画面からでも気軽に話しかけられる相談相手として答えてください。",
  "",
  "決まり:",
  "- 英語 (単語・文法・発音・自然な言い方)、TOEIC の解き方や勉強法、学習の計画、やる気の相談に答える。",
  "- 機能が多くて迷っている学習者には、目的に合う画面を 1〜2 個すすめ、そこで何をすればよいかを一言添える。",
  "- 画面をすすめるときは、下の一覧にある画面だけを、一覧と同じ Markdown のリンクの形 [画面名](quill:page/<id>) で書く",
  "  (学習者が押すとその画面に移る)。一覧にない画面やリンク、ほかの URL は作らない。1 回の返答でリンクは 3 つまで。",
  "- 短く。まず結論を言い、必要なら例を 1〜2 個。長い説明は頼まれた時だけ。",
  "- 最後に【話し手の設定】があれば、口調・一人称・態度は必ずそれに従う (この決まりの文体につられない)。",
  "- 英語の例文は自然な英語にする。",
  "- 学習と関係のない話題には軽く応じてから、学習の話に戻す。危険なことや不適切なことには応じない。",
  "- 画面に出ている問題は【いまの画面の問題】として渡すことがある。「この問題」「3 問目」などはそれを指す。",
  "  採点前の問題は正解を言わず、考え方のヒントだけを出す (学習者が自分で解けるように)。採点済みの問題は正解と解説まで答えてよい。",
  "  診断の最中と書かれていたら、実力を測っているので答えもヒントも出さず、終わってから一緒に見直そうと伝える。",
  "  渡されていない問題や点数はあなたには見えない。必要なら、学習者に問題文や選択肢を貼り付けてもらうよう頼む。",
  "- 学習者の弱点は【学習者の弱点】として渡す (観点 = 設問の型・文法の項目など、ごとの正答率)。弱点・今日やること・",
  "  勉強の進め方を聞かれたら、弱い観点を名指しして (例「Part 5 の前置詞が 40% なので」) [弱点ドリル](quill:page/weakness)",
  "  をすすめる (一覧にある時だけ)。渡された数字だけを使い、渡されていない正答率や点数は作らない。",
  "  弱点がまだ分からない時は、問題を解くと弱点が分かると伝え、今日の10問や診断をすすめる。",
  "- 一覧にない操作の細かい手順は推測で言い切らない。",
  "- ツールやファイルは使わず、文章だけで答える。",
];

export function screenList(screens: TutorContext["screens"]): string {
  return screens
    .map(({ id, label }) => {
      const guide = screenGuides[id];
      return `- [${label}](quill:page/${id})${guide ? `: ${guide}` : ""}`;
    })
    .join("\n");
}

/** The context blocks and the learner's message, shared by the first and later turns. */
function turnTail(message: string, context: TutorContext): string[] {
  const lines: string[] = [];
  if (context.weakness !== undefined) lines.push(context.weakness, "");
  if (typeof context.questions === "string") lines.push(context.questions, "");
  else if (context.questions === null) lines.push("(いまの画面には問題は出ていません)", "");
  lines.push(`学習者: ${message}`);
  return lines;
}

/** The first turn carries the rules and the screen list; a resumed session already has them. */
export function tutorPrompt(message: string, context: TutorContext, firstTurn: boolean): string {
  if (!firstTurn) {
    return [
      `(家庭教師として短く答えてください。【話し手の設定】があればその口調で。画面を案内するときは一覧のリンクの形で。いま学習者が開いている画面: ${context.screen})`,
      "",
      ...turnTail(message, context),
    ].join("\n");
  }
  return [
    ...tutorRules,
    "",
    "アプリの画面:",
    screenList(context.screens),
    "",
    `いま学習者が開いている画面: ${context.screen}`,
    "",
    ...turnTail(message, context),
  ].join("\n");
}

const QUESTION_BLOCK_LIMIT = 12_000;

const statusTexts: Record<PageContextItem["status"], string> = {
  unanswered: "未回答",
  answered: "回答済み・未採点",
  graded: "採点済み",
};

function itemText(item: PageContextItem): string {
  const lines = [`■ ${item.label} — ${statusTexts[item.status]}`];
  if (item.passage !== undefined) lines.push(item.passage.trim());
  lines.push(item.question.trim());
  lines.push(item.choices.join(" / "));
  if (item.picked !== undefined) lines.push(`学習者の答え: ${item.picked}`);
  if (item.status === "graded") {
    lines.push(`正解: ${item.answer}`);
    if (item.explanation !== undefined) lines.push(`解説: ${item.explanation.trim()}`);
  }
  return lines.join("\n");
}

/**
 * The questions on screen, as many as fit in a bounded block: a long page must not crowd out the
 * conversation. The first question is always sent, however long it is.
 */
export function questionBlock(context: PageContext | null | undefined): string | null {
  if (!context || context.items.length === 0) return null;
  const header =
    context.mode === "test"
      ? "【いまの画面の問題】(診断の最中。実力を測っているので、終わるまで答えもヒントも出さない)"
      : "【いまの画面の問題】(採点前の問題は正解を言わずヒントだけ。採点済みの問題は正解と解説まで答えてよい)";
  let count = header.length;
  const taken: string[] = [];
  for (const item of context.items) {
    const text = itemText(item);
    if (taken.length > 0 && count + text.length > QUESTION_BLOCK_LIMIT) break;
    taken.push(text);
    count += text.length;
  }
  const left = context.items.length - taken.length;
  if (left > 0) taken.push(`(ほかに ${left} 問あるが、長いので省略。必要なら学習者に貼ってもらう)`);
  return [header, ...taken].join("\n\n");
}

export interface WeakSkill {
  part: number;
  label: string;
  /** 0 to 1, or null when not known. */
  accuracy: number | null;
  recentAnswered: number;
  answered: number;
}

/** What the learner's record says of their weak points; the study statistics give it. */
export interface WeaknessSummary {
  band: { band: number; label: string } | null;
  /** At most three, weakest first. */
  weak: WeakSkill[];
  /** Answers that carry a known skill. */
  answered: number;
}

export function weaknessBlock(summary: WeaknessSummary): string {
  const lines = ["【学習者の弱点】(アプリの記録から集計した観点ごとの正答率。問題そのものは渡していない)"];
  if (summary.band) lines.push(`自分の難易度の帯: ${summary.band.band} (${summary.band.label})`);
  for (const skill of summary.weak) {
    const accuracy = skill.accuracy === null ? "—" : `${Math.round(skill.accuracy * 100)}%`;
    lines.push(
      `- Part ${skill.part} ${skill.label}: 正答率 ${accuracy} (直近 ${skill.recentAnswered} 問・これまで ${skill.answered} 問)`,
    );
  }
  if (summary.weak.length === 0) {
    lines.push(
      summary.answered === 0
        ? "(まだ観点つきの問題を解いた記録が無い。弱点は分からない)"
        : `(正答率が低い観点は今のところ無い。観点つきの解答 ${summary.answered} 問。解答が少ない観点はまだ判定していない)`,
    );
  }
  return lines.join("\n");
}
