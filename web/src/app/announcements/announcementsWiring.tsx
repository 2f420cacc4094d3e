// Announcements over the maker's web service, the data files, the preferences and the study record.
import { AnnouncementBell } from "@/announcements/AnnouncementBell";
import { createAnnouncementsService } from "@/announcements/announcements";
import { currentLocale } from "@/i18n/locale";
import { studyRecord } from "@/record/studyRecord";
import { dataFiles } from "@/shell/files/files";
import { saveAppPreferences } from "@/shell/preferences/appPreferences";
import { webServiceBaseUrl } from "@/shell/startup/buildSettings";
import { openExternal } from "@/shell/startup/outsideLinks";
import { appStore } from "@/shell/store/appStore";
import { announcementsEvents } from "@/announcements/announcementsSlice";

export const announcementsService = createAnnouncementsService({
  baseUrl: webServiceBaseUrl,
  fetch: (input) => fetch(input),
  files: dataFiles,
  locale: () => appStore.get().locale ?? currentLocale(),
  mock: () => (typeof window === "undefined" ? undefined : window.__quillAnnouncementsMock),
  getState: () => appStore.get(),
  events: announcementsEvents,
  savePreferences: saveAppPreferences,
  append: (record) => studyRecord().append(record),
});

export function HeaderAnnouncementBell() {
  return (
    <AnnouncementBell
      now={() => Date.now()}
      markRead={(ids) => announcementsService.markRead(ids)}
      openLink={(url) => void openExternal(url).catch(() => {})}
    />
  );
}
