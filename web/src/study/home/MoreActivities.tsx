import { AiGateNotice } from "@/aiSetup/AiGateNotice";
import { markText, translate } from "@/i18n/translate";
import { Card, cn } from "@/kit";
import type { PageId } from "@/shell/navigation/pageIds";
import { GamificationCard } from "@/sprints/BadgesScreen";
import { onboardingSteps } from "./onboarding";
import { PageLinkCard } from "./PageLinkCard";

const tracks: Array<{ page: PageId; glyph: string; title: string; detail: string }> = [
  {
    page: "training",
    glyph: "🎙️",
    title: markText("トレーニング（シャドーイング）"),
    detail: markText("英語の音声を影読みして、発音と聞き取りを自動化する"),
  },
  {
    page: "speaking",
    glyph: "💬",
    title: markText("スピーキング（瞬間英作文）"),
    detail: markText("日本語→英語を瞬発で言う“英会話脳”を作る"),
  },
  {
    page: "conversation",
    glyph: "🗨️",
    title: markText("AI会話"),
    detail: markText("AI と場面別に会話して実践（💡 やさしく訂正）"),
  },
];

const grid = { gridTemplateColumns: "repeat(auto-fill, minmax(220px, 1fr))" };

interface MoreActivitiesProps {
  unlocked: boolean[];
  /** Why no AI can be used now: every step stays locked and says so. */
  blockReason?: string | null;
  onNavigate?: (page: PageId) => void;
}

/** Further activities, closed at first: the conversation track, the seven steps and the debrief. */
export function MoreActivities({ unlocked, blockReason = null, onNavigate }: MoreActivitiesProps) {
  return (
    <details data-testid="home-more" className="flex flex-col gap-3">
      <summary data-testid="home-more-toggle" className="cursor-pointer text-sm font-bold">
        {translate("もっとやる（英会話トラック・TOEIC の 7 ステップ・模試のふり返り・バッジ）")}
      </summary>
      <div className="mt-3 flex flex-col gap-3">
        <h3 className="text-sm font-bold">{translate("英会話トラック — 本当に聞ける・話せるへ")}</h3>
        <div className="grid gap-3" style={grid}>
          {tracks.map((track) => (
            <Card key={track.page}>
              <button
                type="button"
                data-testid={`home-track-${track.page}`}
                onClick={() => onNavigate?.(track.page)}
                className="flex h-full w-full flex-col gap-1 rounded-lg p-4 text-left hover:bg-muted"
              >
                <span className="text-sm font-bold">
                  {track.glyph} {translate(track.title)}
                </span>
                <span className="text-xs text-muted-foreground">{translate(track.detail)}</span>
              </button>
            </Card>
          ))}
        </div>

        <h3 className="text-sm font-bold">{translate("TOEIC — 現在地を測って伸ばす（PDCA）")}</h3>
        <AiGateNotice reason={blockReason} />
        <div className="grid gap-3" style={grid}>
          {onboardingSteps.map((step, index) => {
            const open = unlocked[index] === true && blockReason === null;
            const previous = onboardingSteps[index - 1];
            return (
              <Card key={step.n} className={cn(!open && "opacity-50")}>
                <button
                  type="button"
                  data-testid={`home-step-${step.n}`}
                  aria-disabled={!open}
                  title={
                    open
                      ? undefined
                      : (blockReason ??
                        translate("STEP {step}「{title}」を完了すると解禁されます", {
                          step: previous.n,
                          title: previous.title,
                        }))
                  }
                  onClick={open ? () => onNavigate?.(step.page) : undefined}
                  className={cn(
                    "flex h-full w-full flex-col gap-1 rounded-lg p-4 text-left",
                    open ? "hover:bg-muted" : "cursor-not-allowed",
                  )}
                >
                  <span className="text-xs font-bold text-primary">STEP {step.n}</span>
                  <span className="text-sm font-bold">{translate(step.title)}</span>
                  <span className="text-xs text-muted-foreground">{translate(step.detail)}</span>
                </button>
              </Card>
            );
          })}
        </div>

        <PageLinkCard
          testId="home-debrief"
          glyph="🗣️"
          hint={translate("ふり返りルームへ")}
          label={translate("本番や模試を受けた？ 会話でふり返って記録しよう")}
          action={translate("ふり返る →")}
          onClick={() => onNavigate?.("debrief")}
        />
        <GamificationCard onNavigate={onNavigate} />
      </div>
    </details>
  );
}
