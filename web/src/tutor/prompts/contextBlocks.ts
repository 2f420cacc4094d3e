import type { TutorContext } from "./tutorPrompt";

type Blocks = Pick<TutorContext, "questions" | "weakness">;

/**
 * Within one AI session the tutor still has the blocks it was sent, so a block goes again only when
 * it changed since the last turn. A new session (after a reset or a change of AI) starts from nothing.
 */
export function createContextBlocks() {
  let sent: { questions?: string | null; weakness?: string } | null = null;
  return {
    /** The blocks to send this turn; call `reset` when the next turn starts a new session. */
    take(current: { questions: string | null; weakness: string }): Blocks {
      const blocks: Blocks = {};
      if (sent === null || sent.questions !== current.questions) blocks.questions = current.questions;
      if (sent === null || sent.weakness !== current.weakness) blocks.weakness = current.weakness;
      sent = { ...current };
      return blocks;
    },
    reset(): void {
      sent = null;
    },
  };
}
