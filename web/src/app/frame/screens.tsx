import type { ComponentType } from "react";
import { translate } from "@/i18n/translate";
import { HistoryScreen } from "@/study/history/HistoryScreen";
import { HomeScreen } from "@/study/home/HomeScreen";
import { PlacementScreen } from "@/study/placement/PlacementScreen";
import { CurriculumScreen } from "@/goals/CurriculumScreen";
import { GoalScreen } from "@/goals/GoalScreen";
import { DebriefScreen } from "@/debrief/DebriefScreen";
import { ProgressScreen } from "@/study/progress/ProgressScreen";
import { ReviewScreen } from "@/study/review/ReviewScreen";
import { EmptyStateCard } from "@/kit/empty-state/empty-state-card";
import { SettingsScreen } from "@/app/settings/SettingsScreen";
import type { PageId } from "@/shell/navigation/pageIds";
import { pageEntry } from "./navigationTable";
import { DailyScreen } from "@/practice/daily/DailyScreen";
import { ListeningScreen } from "@/practice/listening/ListeningScreen";
import { QuickScreen } from "@/practice/quick/QuickScreen";
import { StudyScreen } from "@/practice/study/StudyScreen";
import { WeaknessScreen } from "@/practice/weakness/WeaknessScreen";
import { accountActions } from "@/app/account/accountWiring";
import { practiceServices } from "@/app/practice/practiceWiring";
import { BadgesScreen } from "@/sprints/BadgesScreen";
import { ConversationScreen } from "@/conversation/ConversationScreen";
import { SpeakingScreen } from "@/conversation/SpeakingScreen";
import { TrainingScreen } from "@/conversation/TrainingScreen";
import { SprintScreen } from "@/sprints/SprintScreen";

export interface ScreenProps {
  onNavigate: (id: PageId) => void;
}

/**
 * The screen of each page. A page whose screen is not built yet (null) shows the empty-state card
 * until its screen joins here.
 */
export const screens: Record<PageId, ComponentType<ScreenProps> | null> = {
  home: HomeScreen,
  diagnostic: PlacementScreen,
  adaptive: PlacementScreen,
  goal: GoalScreen,
  curriculum: CurriculumScreen,
  daily: ({ onNavigate }) => (
    <DailyScreen services={practiceServices} signIn={() => accountActions.signIn()} onNavigate={onNavigate} />
  ),
  weakness: () => <WeaknessScreen services={practiceServices} />,
  study: StudyScreen,
  listening: () => <ListeningScreen services={practiceServices} />,
  quick: QuickScreen,
  training: TrainingScreen,
  speaking: SpeakingScreen,
  conversation: ConversationScreen,
  sprint: SprintScreen,
  review: ReviewScreen,
  debrief: DebriefScreen,
  progress: ProgressScreen,
  history: HistoryScreen,
  badges: BadgesScreen,
  settings: SettingsScreen,
};

function ComingScreen({ page }: { page: PageId }) {
  const entry = pageEntry(page);
  return (
    <EmptyStateCard
      testId={`screen-coming-${page}`}
      icon={entry.glyph}
      title={translate(entry.label)}
      description={translate("この画面は準備中です。できあがり次第、ここから使えるようになります。")}
    />
  );
}

export function PageScreen({ page, onNavigate }: { page: PageId } & ScreenProps) {
  const Screen = screens[page];
  return Screen ? <Screen onNavigate={onNavigate} /> : <ComingScreen page={page} />;
}
