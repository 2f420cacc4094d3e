// The exam parts the latest curriculum puts first, for the drill and the listening screen.
import { CurriculumGenerated } from "@/record/catalogue";
import type { EventRecord } from "@/record/eventRecord";

/** The focus parts of the latest curriculum in its order, else part 5. */
export function focusParts(events: readonly EventRecord[]): number[] {
  const parts = CurriculumGenerated.read(events).at(-1)?.payload.focusParts ?? [];
  return parts.length > 0 ? parts : [5];
}

/** Parts 1 to 4 are listening; the drill leaves them to the listening screen. */
export const isListeningPart = (part: number) => part <= 4;
