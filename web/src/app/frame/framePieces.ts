import { lazy, type ComponentType } from "react";
import type { Guides } from "@/kit";
import { AccountSignInBanner } from "@/app/account/accountWiring";
import type { TutorChatPanelProps } from "@/app/tutorChat/tutorChatWiring";
import { UpdateBanner } from "@/appUpdate/UpdateBanner";
import { WhatsNewBanner } from "@/appUpdate/WhatsNewBanner";
import { HeaderAnnouncementBell } from "@/app/announcements/announcementsWiring";
import { SyncConsentNotice } from "@/app/sync/syncWiring";
import { personaGuides } from "@/tutor/personas/personaGuides";

/** Pieces of the frame that other parts of the application supply. */
export interface FramePieces {
  /** In order: application update, what's new, sign-in pending, sync consent; each renders nothing when idle. */
  banners: ComponentType[];
  announcementBell: ComponentType;
  /** The tutor personas, handed to every guide piece below the frame. */
  guides: Guides;
  /** The header's guide launcher appears with it, since the launcher only opens and closes it. */
  tutorChatPanel: ComponentType<TutorChatPanelProps>;
}

// The chat session and its prompts are fetched when the panel first opens; the home screen needs none.
const TutorChatPanel = lazy(async () => ({
  default: (await import("@/app/tutorChat/tutorChatWiring")).TutorChatPanel,
}));

export const framePieces: FramePieces = {
  banners: [UpdateBanner, WhatsNewBanner, AccountSignInBanner, SyncConsentNotice],
  announcementBell: HeaderAnnouncementBell,
  guides: personaGuides,
  tutorChatPanel: TutorChatPanel,
};
