import type { ReviewQuestion } from "@/record/catalogue";
import { listeningContent, readingContent } from "@/content";

/** Where review finds question bodies that the study record does not carry in full. */
export interface ReviewContentSources {
  /** The reading pool of exam `toeic-lr` and the part; empty when it cannot be loaded. */
  readingPool(part: number): Promise<ReviewQuestion[]>;
  /** The built-in listening questions in the current language. */
  builtInListening(): ReviewQuestion[];
  /** The downloaded bank's listening questions of the part; empty when it cannot be read. */
  downloadedListening(part: number): Promise<ReviewQuestion[]>;
}

// The built-in reading pools stand in for the stored pools, which are seeded from them, until
// start-up seeds the stored pools; the downloaded bank has no reader yet and gives nothing.
export const reviewContentSources: ReviewContentSources = {
  readingPool: async (part) => readingContent().find((pool) => pool.part === part)?.questions ?? [],
  builtInListening: () => listeningContent(),
  downloadedListening: async () => [],
};
