// Stored reading stems keep the passage and the question apart with a line "---" and write
// blank 1 of a passage as ___1___.
const QUESTION_LINE = "\n---\n";

/** The passage before the last "---" line, and the question after it; no passage without that line. */
export function splitStem(stem: string): { passage: string | null; question: string } {
  const at = stem.lastIndexOf(QUESTION_LINE);
  if (at < 0) return { passage: null, question: stem };
  return { passage: stem.slice(0, at), question: stem.slice(at + QUESTION_LINE.length) };
}

/** Questions that share a passage, in their order; a question without one stands alone. */
export function groupByPassage<Q extends { stem: string }>(questions: readonly Q[]): Q[][] {
  const groups: Q[][] = [];
  for (const question of questions) {
    const passage = splitStem(question.stem).passage;
    const last = groups.at(-1);
    if (last && passage !== null && splitStem(last[0].stem).passage === passage) last.push(question);
    else groups.push([question]);
  }
  return groups;
}
