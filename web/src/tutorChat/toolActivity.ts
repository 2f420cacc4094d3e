import { markText, translate } from "@/i18n/translate";

const lookingAtRecord = markText("あなたの学習履歴を見ています");
const searchingWeb = markText("ネットで参考情報を探しています");

const activities: Record<string, string> = {
  Read: lookingAtRecord,
  Grep: lookingAtRecord,
  Glob: lookingAtRecord,
  WebSearch: searchingWeb,
  WebFetch: searchingWeb,
};

/** What the learner reads while the AI uses a tool: what it is doing for them, not the tool's name. */
export function toolActivityLabel(name: string): string {
  const activity = activities[name];
  return activity === undefined ? name : translate(activity);
}
