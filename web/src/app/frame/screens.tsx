import { lazy, Suspense, type ComponentType } from "react";
import { HomeScreen } from "@/study/home/HomeScreen";
import { accountActions } from "@/app/account/accountWiring";
import { pageSignInClient } from "@/account/pageSignInClient";
import { webServiceConfigured } from "@/shell/startup/buildSettings";
import { practiceServices } from "@/app/practice/practiceWiring";
// Home shows the badges itself, so they come with it.
import { BadgesScreen } from "@/sprints/BadgesScreen";
import type { PageId } from "@/shell/navigation/pageIds";

export interface ScreenProps {
  onNavigate: (id: PageId) => void;
}

type Screen = ComponentType<ScreenProps>;

// Each screen but home's is its own chunk, fetched the first time its page opens, so start-up reads
// and keeps only the frame and the home screen.
const PlacementScreen = lazy(async () => ({
  default: (await import("@/study/placement/PlacementScreen")).PlacementScreen,
}));
const GoalScreen = lazy(async () => ({ default: (await import("@/goals/GoalScreen")).GoalScreen }));
const CurriculumScreen = lazy(async () => ({ default: (await import("@/goals/CurriculumScreen")).CurriculumScreen }));
const StudyScreen = lazy(async () => ({ default: (await import("@/practice/study/StudyScreen")).StudyScreen }));
const QuickScreen = lazy(async () => ({ default: (await import("@/practice/quick/QuickScreen")).QuickScreen }));
const TrainingScreen = lazy(async () => ({ default: (await import("@/conversation/TrainingScreen")).TrainingScreen }));
const SpeakingScreen = lazy(async () => ({ default: (await import("@/conversation/SpeakingScreen")).SpeakingScreen }));
const ConversationScreen = lazy(async () => ({
  default: (await import("@/conversation/ConversationScreen")).ConversationScreen,
}));
const SprintScreen = lazy(async () => ({ default: (await import("@/sprints/SprintScreen")).SprintScreen }));
const ReviewScreen = lazy(async () => ({ default: (await import("@/study/review/ReviewScreen")).ReviewScreen }));
const DebriefScreen = lazy(async () => ({ default: (await import("@/debrief/DebriefScreen")).DebriefScreen }));
const ProgressScreen = lazy(async () => ({
  default: (await import("@/study/progress/ProgressScreen")).ProgressScreen,
}));
const HistoryScreen = lazy(async () => ({ default: (await import("@/study/history/HistoryScreen")).HistoryScreen }));
const SettingsScreen = lazy(async () => ({ default: (await import("@/app/settings/SettingsScreen")).SettingsScreen }));

const DailyScreen = lazy(async () => ({ default: (await import("@/practice/daily/DailyScreen")).DailyScreen }));
const WeaknessScreen = lazy(async () => ({
  default: (await import("@/practice/weakness/WeaknessScreen")).WeaknessScreen,
}));
const ListeningScreen = lazy(async () => ({
  default: (await import("@/practice/listening/ListeningScreen")).ListeningScreen,
}));

/** The screen of each page. */
export const screens: Record<PageId, Screen> = {
  home: HomeScreen,
  diagnostic: PlacementScreen,
  adaptive: PlacementScreen,
  goal: GoalScreen,
  curriculum: CurriculumScreen,
  daily: ({ onNavigate }) => (
    <DailyScreen
      services={practiceServices}
      signIn={() => accountActions.signIn()}
      signInAvailable={pageSignInClient() !== null}
      onNavigate={onNavigate}
    />
  ),
  weakness: () => <WeaknessScreen services={practiceServices} />,
  study: StudyScreen,
  listening: () => (
    <ListeningScreen
      services={practiceServices}
      downloadsInBuild={pageSignInClient() !== null && webServiceConfigured}
    />
  ),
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

export function PageScreen({ page, onNavigate }: { page: PageId } & ScreenProps) {
  const Screen = screens[page];
  // While a screen's chunk is on its way the page stays blank but marked busy; it takes a moment.
  return (
    <Suspense fallback={<div data-testid="screen-loading" aria-busy="true" />}>
      <Screen onNavigate={onNavigate} />
    </Suspense>
  );
}
