/** Every page of the application, by the id its navigation, links and screens use. */
export const pageIds = [
  "home",
  "diagnostic",
  // The placement test's second id: it opens the same screen and stays out of the navigation.
  "adaptive",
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
