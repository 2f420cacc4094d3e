/** A question type or grammar point of one exam part; identified by (part, id). */
export interface Skill {
  id: string;
  label: string;
  guide: string;
  share?: number;
  docTypes?: string[];
}

export type SkillTaxonomy = Record<number, Skill[]>;

/** Parts 3 and 4 share one list; two shares and the first guide's opening word differ. */
function talkSkills(part: 3 | 4): Skill[] {
  const inPart3 = part === 3;
  return [
    {
      id: "gist",
      label: "概要（話題・目的・場所・話し手）",
      share: 0.2,
      guide: `${inPart3 ? "会話" : "説明文"}全体から、話題・目的・場所・話し手の職業などを答える設問`,
    },
    {
      id: "detail",
      label: "詳細（日時・数・理由など）",
      share: 0.4,
      guide: "台本の一部で述べられた具体的な情報 (日時・数・人物・理由・問題点) を答える設問",
    },
    {
      id: "next-action",
      label: "次の行動・依頼・提案",
      share: inPart3 ? 0.2 : 0.15,
      guide: "話し手がこれからすること・相手に頼んだこと・提案したことを答える設問",
    },
    {
      id: "intent",
      label: "発言の意図",
      share: inPart3 ? 0.05 : 0.08,
      guide:
        '"Why does the speaker say ..." / "What does the woman mean when she says ..." のように、引用された発言の意図を答える設問',
    },
    {
      id: "inference",
      label: "推測（示唆されていること）",
      share: inPart3 ? 0.15 : 0.17,
      guide: "直接は言っていないが、台本から推測できることを答える設問",
    },
  ];
}

export const skillTaxonomy: SkillTaxonomy = {
  1: [
    {
      id: "person-action",
      label: "1 人の人物の動作",
      share: 0.4,
      guide: "写真の中心が 1 人の人物で、その動作や姿勢を描写する",
    },
    { id: "people", label: "複数の人物の様子", share: 0.2, guide: "2 人以上の人物の動作・位置関係・共通点を描写する" },
    {
      id: "object-state",
      label: "物の状態・配置",
      share: 0.25,
      guide:
        "物の状態や置かれ方を描写する。進行形の受け身 (is being ...) と完了の受け身 (has been ...) のひっかけを含む",
    },
    { id: "scenery", label: "風景・場所", share: 0.15, guide: "人物のいない風景・室内・屋外の場所の様子を描写する" },
  ],
  2: [
    {
      id: "wh-question",
      label: "WH 疑問文",
      share: 0.4,
      guide: "When / Where / Who / What / Which / Why / How で始まる質問への応答",
    },
    {
      id: "yes-no",
      label: "Yes/No 疑問文",
      share: 0.16,
      guide: "Do / Are / Have / Can などで始まる質問への応答 (Yes/No を言わない応答を含む)",
    },
    {
      id: "request-offer",
      label: "依頼・提案・勧誘",
      share: 0.12,
      guide: "Could you ... / Why don't we ... / Would you like ... への応答",
    },
    { id: "choice", label: "選択疑問文", share: 0.08, guide: "A or B を尋ねる質問への応答 (どちらでもない応答を含む)" },
    {
      id: "negative-tag",
      label: "否定疑問文・付加疑問文",
      share: 0.08,
      guide: "Didn't you ... / ..., isn't it? への応答",
    },
    {
      id: "statement",
      label: "平叙文への反応",
      share: 0.16,
      guide: "質問ではない発言 (報告・感想・問題の指摘) への自然な反応",
    },
  ],
  3: talkSkills(3),
  4: talkSkills(4),
  5: [
    { id: "tense-voice", label: "時制と態", share: 0.1, guide: "動詞の時制・能動/受動を選ぶ" },
    { id: "preposition", label: "前置詞", share: 0.1, guide: "前置詞を選ぶ" },
    {
      id: "conjunction",
      label: "接続詞と接続副詞",
      share: 0.1,
      guide: "接続詞・接続副詞・前置詞の区別を含めて、つなぐ語を選ぶ",
    },
    { id: "relative", label: "関係詞", share: 0.05, guide: "関係代名詞・関係副詞を選ぶ" },
    {
      id: "part-of-speech",
      label: "品詞の識別",
      share: 0.2,
      guide: "同じ語幹の名詞・動詞・形容詞・副詞から、文の形に合う品詞を選ぶ",
    },
    { id: "comparison", label: "比較", share: 0.03, guide: "比較級・最上級・原級の形を選ぶ" },
    { id: "verbal", label: "不定詞と動名詞", share: 0.05, guide: "不定詞・動名詞・分詞の形を選ぶ" },
    {
      id: "pronoun",
      label: "代名詞と限定詞",
      share: 0.07,
      guide: "代名詞の格・再帰代名詞・限定詞 (each / every / any など) を選ぶ",
    },
    { id: "agreement", label: "主述の一致", share: 0.03, guide: "主語の数・人称に合う動詞の形を選ぶ" },
    { id: "vocab-verb", label: "語彙（動詞）", share: 0.12, guide: "意味と語法の合う動詞を選ぶ" },
    {
      id: "vocab-noun-adj",
      label: "語彙（名詞・形容詞・副詞）",
      share: 0.15,
      guide: "意味とコロケーションの合う名詞・形容詞・副詞を選ぶ",
    },
  ],
  6: [
    {
      id: "connector",
      label: "文脈に合うつなぎの語",
      share: 0.15,
      guide: "前後の文の関係 (逆接・追加・結果など) に合う接続副詞・つなぎの表現を選ぶ",
    },
    {
      id: "tense-context",
      label: "文脈から決まる時制",
      share: 0.15,
      guide: "その文だけでは決まらず、文書の日付や前後の文から時制を判断する",
    },
    { id: "vocab-context", label: "文脈に合う語彙", share: 0.2, guide: "文書全体の内容に合う語を選ぶ" },
    {
      id: "grammar",
      label: "文の中で決まる文法",
      share: 0.25,
      guide: "品詞・代名詞・関係詞など、その文の中で決まる文法の空所",
    },
    { id: "sentence-insert", label: "文を選んで入れる", share: 0.25, guide: "空所に入る 1 文を選ぶ" },
  ],
  7: [
    { id: "gist", label: "目的・主題", share: 0.1, guide: "文書の目的・主題・対象読者を答える設問" },
    { id: "detail", label: "詳細", share: 0.36, guide: "文書に書かれた具体的な情報を答える設問" },
    {
      id: "not-true",
      label: "NOT 問題",
      share: 0.07,
      guide: '"What is NOT mentioned / true ..." のように、当てはまらないものを選ぶ設問',
    },
    { id: "inference", label: "推測", share: 0.15, guide: "書かれていることから推測できることを答える設問" },
    {
      id: "synonym",
      label: "語の意味（同義語）",
      share: 0.07,
      guide: '"The word ... is closest in meaning to" の設問',
    },
    {
      id: "intent",
      label: "発言の意図（チャット）",
      share: 0.04,
      docTypes: ["チャット"],
      guide: "テキストメッセージ・チャットの発言の意図を答える設問",
    },
    {
      id: "sentence-position",
      label: "文の位置",
      share: 0.04,
      docTypes: ["メール", "記事", "お知らせ", "手紙"],
      guide: "与えられた 1 文が入る位置を選ぶ設問",
    },
    {
      id: "cross-reference",
      label: "複数文書の照合",
      share: 0.17,
      docTypes: ["複数文書"],
      guide: "2〜3 つの文書の情報を組み合わせて答える設問",
    },
  ],
};

export function skillsOfPart(taxonomy: SkillTaxonomy, part: number): Skill[] {
  return taxonomy[part] ?? [];
}

/** The skill of that part, or nothing for an empty, absent or foreign id. */
export function findSkill(
  taxonomy: SkillTaxonomy,
  part: number,
  skillId: string | null | undefined,
): Skill | undefined {
  if (!skillId) return undefined;
  return skillsOfPart(taxonomy, part).find((skill) => skill.id === skillId);
}
