import { markText, translate } from "@/i18n/translate";
import { settingsPlace } from "./settingsPlace";

export const optionalAiText = markText(
  "ℹ AI なしの簡易版でそのまま使えます。AI（Claude か ChatGPT）をつなぐと、あなたの記録に合わせて作れます（{place}）。",
);

/**
 * The line above an AI screen that cannot call the AI: a warning with the reason, or, where the screen
 * also works without AI, a note that it does. Nothing while the AI can be called.
 */
export function AiGateNotice({ reason, optionalAi = false }: { reason: string | null; optionalAi?: boolean }) {
  if (reason === null) return null;
  const className = optionalAi
    ? "bg-primary-soft text-muted-foreground"
    : "bg-thread-soft text-thread-text border border-thread";
  return (
    <div
      data-testid="gen-gate"
      role={optionalAi ? "note" : "alert"}
      className={`${className} px-3 py-2`}
      style={{ fontSize: 12, borderRadius: 6, marginBottom: 12 }}
    >
      {optionalAi ? translate(optionalAiText, { place: settingsPlace() }) : `⚠ ${reason}`}
    </div>
  );
}
