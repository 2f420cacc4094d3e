import { createReplayStore, poolKey, recordReplayOutcomes, runExclusive } from "@/content/pools";
import { dataFiles } from "@/shell/files/files";
import { EXAM_ID } from "./practiceServices";

/** The part's replay cycle learns which questions were answered right or wrong; failures are logged. */
export async function saveReplayOutcomes(
  part: number,
  questions: readonly { id: string; answer: string }[],
  answers: Readonly<Record<string, string>>,
): Promise<void> {
  const results = questions
    .filter((question) => answers[question.id] !== undefined)
    .map((question) => ({ id: question.id, correct: answers[question.id] === question.answer }));
  if (results.length === 0) return;
  const replay = createReplayStore(dataFiles);
  try {
    await runExclusive(poolKey(EXAM_ID, part), async () =>
      replay.save(recordReplayOutcomes(await replay.load(part), results)),
    );
  } catch (error) {
    console.error("出題サイクルの保存に失敗しました", error);
  }
}
