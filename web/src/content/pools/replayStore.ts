// Where each part's replay cycle stands, one small file per part. A file that is missing, unreadable
// or written for another part starts the part again at cycle 1.
import { z } from "zod";
import type { DataFiles } from "@/shell/files/dataFiles";

export const ReplayState = z.object({
  part: z.number().int().min(1),
  cycle: z.number().int().min(1),
  served: z.array(z.string()),
  missed: z.array(z.string()),
});
export type ReplayState = z.infer<typeof ReplayState>;

export interface ReplayStore {
  load(part: number): Promise<ReplayState>;
  save(state: ReplayState): Promise<void>;
}

export const replayPath = (part: number) => `.quill/study-replay-${part}.json`;

export const initialReplayState = (part: number): ReplayState => ({ part, cycle: 1, served: [], missed: [] });

export function createReplayStore(files: DataFiles): ReplayStore {
  return {
    async load(part) {
      try {
        const parsed = ReplayState.safeParse(JSON.parse(await files.readText(replayPath(part))));
        return parsed.success && parsed.data.part === part ? parsed.data : initialReplayState(part);
      } catch {
        return initialReplayState(part);
      }
    },
    save: (state) => files.writeText(replayPath(state.part), JSON.stringify(state)),
  };
}
