export { poolClient, createPoolClient, emptyPool, type PoolClient, type PoolReading } from "./poolClient";
export { runExclusive, poolKey } from "./keyedQueue";
export { mergeQuestions } from "./poolOperations";
export {
  drawFresh,
  drawFreshQuestions,
  drawWithReplay,
  pickListening,
  pickQuestions,
  recordReplayOutcomes,
  removeQuestions,
  replayDraw,
  shuffle,
  unusedQuestions,
  upsertQuestions,
  type PoolDraw,
  type Random,
} from "./draws";
export { parseJsonReply } from "./jsonReply";
export { createReplayStore, initialReplayState, replayPath, ReplayState, type ReplayStore } from "./replayStore";
export { loadLocalListening, localListeningPath } from "./localListening";
export { seedBuiltInPools } from "./seeding";
