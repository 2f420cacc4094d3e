import { lazy, type ComponentType } from "react";
import type { Guides } from "@/kit";
import type { PageId } from "@/shell/navigation/pageIds";
import { AccountSignInBanner } from "@/app/account/accountWiring";
import { UpdateBanner } from "@/appUpdate/UpdateBanner";
import { WhatsNewBanner } from "@/appUpdate/WhatsNewBanner";
import { HeaderAnnouncementBell } from "@/app/announcements/announcementsWiring";
import { SyncConsentNotice } from "@/app/sync/syncWiring";
import { personaGuides } from "@/tutor/personas/personaGuides";

export interface TutorChatPanelProps {
  /** The current page's untranslated label. */
  screen: string;
  screens: { id: PageId; label: string }[];
  onNavigate: (id: PageId) => void;
  onClose: () => void;
}

/** Pieces of the frame that other parts of the application supply. */
export interface FramePieces {
  /** In order: application update, what's new, sign-in pending, sync consent; each renders nothing when idle. */
  banners: ComponentType[];
  announcementBell?: ComponentType;
  /** The tutor personas, handed to every guide piece below the frame. */
  guides: Guides;
  /** The header's guide launcher appears with it, since the launcher only opens and closes it. */
  tutorChatPanel?: ComponentType<TutorChatPanelProps>;
}

// The chat session and its prompts are fetched when the panel first opens; the home screen needs none.
const TutorChatPanel = lazy(async () => ({
  default: (await import("@/app/tutorChat/tutorChatWiring")).TutorChatPanel,
}));

/** What is built so far; an absent piece leaves its slot empty until it is built. */
export const framePieces: FramePieces = {
  banners: [UpdateBanner, WhatsNewBanner, AccountSignInBanner, SyncConsentNotice],
  announcementBell: HeaderAnnouncementBell,
  guides: personaGuides,
  tutorChatPanel: TutorChatPanel,
};
