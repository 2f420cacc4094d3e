// The announcements in the app store: the list shown and the ids the learner has read. Only the
// announcements service writes them, through these named events.
import type { Announcement, AppState } from "@/shell/store/appState";
import { appSlice } from "@/shell/store/appSlice";

type AnnouncementsPatch = Partial<Pick<AppState, "announcements" | "announcementsRead">>;

export const announcementsChanges = {
  announcementsListed: (_: AppState, list: Announcement[]): AnnouncementsPatch => ({ announcements: list }),
  announcementsRead: (_: AppState, ids: string[]): AnnouncementsPatch => ({ announcementsRead: ids }),
};

export const announcementsEvents = appSlice("announcements", ["announcements", "announcementsRead"]).events(
  announcementsChanges,
);
export type AnnouncementsEvents = typeof announcementsEvents;
