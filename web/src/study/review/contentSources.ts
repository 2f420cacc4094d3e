import type { ReviewQuestion } from "@/record/catalogue";
import { listeningContent } from "@/content";
import { poolClient } from "@/content/pools";
import { createBankStore, storedListening } from "@/practice/banks";
import { dataFiles } from "@/shell/files/files";
import { isDesktopRuntime } from "@/shell/startup/desktop";

/** Where review finds question bodies that the study record does not carry in full. */
export interface ReviewContentSources {
  /** The reading pool of exam `toeic-lr` and the part; empty when it cannot be loaded. */
  readingPool(part: number): Promise<ReviewQuestion[]>;
  /** The built-in listening questions in the current language. */
  builtInListening(): ReviewQuestion[] | Promise<ReviewQuestion[]>;
  /** The downloaded bank's listening questions of the part; empty when it cannot be read. */
  downloadedListening(part: number): Promise<ReviewQuestion[]>;
}

// Reading questions come from the stored pools, which start-up seeds from the built-in ones and the
// bank sync fills; downloaded listening questions from the bank files, checked as they are read.
export const reviewContentSources: ReviewContentSources = {
  readingPool: async (part) => (await poolClient.load("toeic-lr", part)).questions,
  builtInListening: () => listeningContent(),
  downloadedListening: async (part) =>
    isDesktopRuntime() ? storedListening(createBankStore(dataFiles), "toeic-lr", part) : [],
};
