/** Every page of the application, by the id its navigation, links and screens use. */
export const pageIds = [
  "home",
  "diagnostic",
  "goal",
  "curriculum",
  "daily",
  "weakness",
  "study",
  "listening",
  "quick",
  "training",
  "speaking",
  "conversation",
  "sprint",
  "review",
  "debrief",
  "progress",
  "history",
  "badges",
  "settings",
] as const;
export type PageId = (typeof pageIds)[number];
