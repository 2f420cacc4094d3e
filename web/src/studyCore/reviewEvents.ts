import type { EventRecord } from "@/record/eventRecord";
import { ReviewItemGraded, ReviewItemRecorded, type BankReference, type ReviewQuestion } from "@/record/catalogue";

/** The record the practice screens write for a wrongly answered question. */
export function newReviewItemRecorded(question: ReviewQuestion | BankReference, source: string): EventRecord {
  return ReviewItemRecorded.create({ question, source });
}

/** The record the review screen writes for each answered question at grading. */
export function newReviewItemGraded(questionId: string, correct: boolean): EventRecord {
  return ReviewItemGraded.create({ questionId, correct });
}

export function isBankReference(question: ReviewQuestion | BankReference): question is BankReference {
  return (question as BankReference).ref === "bank";
}

/** Whether a question can be heard: a script that is not blank, or recorded audio. */
export function hasSound(question: { script?: string | null; audioUrl?: string | null }): boolean {
  return (question.script ?? "").trim() !== "" || Boolean(question.audioUrl);
}
