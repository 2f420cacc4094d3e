import type { ReviewQuestion } from "../../record/catalogue";
import { listeningContent } from "../../content";

/** Where review finds question bodies that the study record does not carry in full. */
export interface ReviewContentSources {
  /** The stored reading pool of exam `toeic-lr` and the part; empty when it cannot be loaded. */
  readingPool(part: number): Promise<ReviewQuestion[]>;
  /** The built-in listening questions in the current language. */
  builtInListening(): ReviewQuestion[];
  /** The downloaded bank's listening questions of the part; empty when it cannot be read. */
  downloadedListening(part: number): Promise<ReviewQuestion[]>;
}

export const reviewContentSources: ReviewContentSources = {
  readingPool: async () => [],
  builtInListening: () => listeningContent(),
  downloadedListening: async () => [],
};
