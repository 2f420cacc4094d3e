import { aiBlockReason } from "@/aiSetup/blockReason";
import { translate } from "@/i18n/translate";
import { nowTimeText, startOfLocalDay } from "@/shell/clock/timeText";
import type { PageId } from "@/shell/navigation/pageIds";
import { useAppState } from "@/shell/store/appStore";
import { RecordErrorCard } from "@/studyCore/recordView/RecordErrorCard";
import { RecordLoadingCard } from "@/studyCore/recordView/RecordLoadingCard";
import { useStudyRecord } from "@/studyCore/recordView/useStudyRecord";
import { learnerLevel, levelForScore } from "@/studyCore/statistics/learnerLevel";
import { studyStreak } from "@/studyCore/statistics/streak";
import { LevelCard } from "./LevelCard";
import { MoreActivities } from "./MoreActivities";
import { onboardingUnlocks } from "./onboarding";
import { PlacementPrompt } from "./PlacementPrompt";
import { ReviewDueCard } from "./ReviewDueCard";
import { StreakCard } from "./StreakCard";
import { FirstRunGuidePick } from "@/tutor/personas/FirstRunGuidePick";
import { buildTodayMenu } from "./todayMenu";
import { TodayMenuCard } from "./TodayMenuCard";

/** Where the learner stands and what to do today, rebuilt from the study record on every visit. */
export function HomeScreen({ onNavigate }: { onNavigate?: (page: PageId) => void }) {
  const record = useStudyRecord();
  const app = useAppState();
  const signedIn = app.account !== null;
  const { events } = record;
  const level = record.phase === "ready" ? learnerLevel(events, levelForScore) : null;
  const menu = level && buildTodayMenu(level, events, startOfLocalDay(new Date()), { signedIn });

  return (
    <div data-testid="home" className="flex flex-col gap-4">
      <p className="text-sm text-muted-foreground">
        {translate(
          "英語を「聞ける・話せる」へ。英会話トレーニングで実力をつけ、TOEIC で現在地を測って伸ばす学習デスクトップ。",
        )}
      </p>
      <FirstRunGuidePick />
      {record.phase === "failed" ? (
        <RecordErrorCard testId="home-error" error={record.error} onRetry={record.retry} />
      ) : record.phase === "loading" ? (
        <RecordLoadingCard testId="home-loading" />
      ) : (
        <>
          {!level && <PlacementPrompt onNavigate={onNavigate} />}
          {level && menu && <TodayMenuCard menu={menu} level={level} onNavigate={onNavigate} />}
          <div className="grid gap-4" style={{ gridTemplateColumns: "repeat(auto-fit, minmax(260px, 1fr))" }}>
            {level && <LevelCard level={level} onNavigate={onNavigate} />}
            <StreakCard streak={studyStreak(events, nowTimeText())} />
          </div>
          <ReviewDueCard onNavigate={onNavigate} />
          <MoreActivities
            unlocked={onboardingUnlocks(events)}
            blockReason={aiBlockReason(app)}
            onNavigate={onNavigate}
          />
        </>
      )}
    </div>
  );
}
