import { markText } from "@/i18n/translate";
import type { PageId } from "@/shell/navigation/pageIds";

export interface PageEntry {
  id: PageId;
  /** Japanese source text, translated where it is shown. */
  label: string;
  glyph: string;
}

export interface NavigationSection {
  title: string | null;
  pages: PageEntry[];
}

const page = (id: PageId, label: string, glyph: string): PageEntry => ({ id, label, glyph });

export const navigationTable: NavigationSection[] = [
  { title: null, pages: [page("home", markText("ホーム"), "🏠")] },
  {
    title: markText("診断・計画"),
    pages: [
      page("diagnostic", markText("ライブ診断"), "📝"),
      page("goal", markText("目標設定"), "🎯"),
      page("curriculum", markText("カリキュラム"), "🗺\u{FE0F}"),
    ],
  },
  {
    title: markText("学習 (TOEIC)"),
    pages: [
      page("daily", markText("今日の10問"), "☀\u{FE0F}"),
      page("weakness", markText("弱点ドリル"), "🩹"),
      page("study", markText("学習ドリル"), "📚"),
      page("listening", markText("リスニング"), "🎧"),
      page("quick", markText("スキマ"), "⚡"),
    ],
  },
  {
    title: markText("英会話"),
    pages: [
      page("training", markText("トレーニング"), "🎙\u{FE0F}"),
      page("speaking", markText("スピーキング"), "💬"),
      page("conversation", markText("AI会話"), "🗨\u{FE0F}"),
    ],
  },
  {
    title: markText("ふりかえり・記録"),
    pages: [
      page("sprint", markText("学習サイクル"), "🔁"),
      page("review", markText("復習"), "📖"),
      page("debrief", markText("ふり返り"), "🗣\u{FE0F}"),
      page("progress", markText("進捗"), "📊"),
      page("history", markText("履歴"), "📜"),
      page("badges", markText("バッジ"), "🏅"),
    ],
  },
];

/** Every page the shell navigates to: the navigation list, then settings (opened from the account menu). */
export const pageTable: PageEntry[] = [
  ...navigationTable.flatMap((section) => section.pages),
  page("settings", markText("設定"), "⚙\u{FE0F}"),
];

// Ids that open another page: the shell shows, marks and reports that page instead.
const samePage: Partial<Record<PageId, PageId>> = { adaptive: "diagnostic" };

export function canonicalPage(id: PageId): PageId {
  return samePage[id] ?? id;
}

export function pageEntry(id: PageId): PageEntry {
  return pageTable.find((entry) => entry.id === canonicalPage(id))!;
}
