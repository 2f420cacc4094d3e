export { poolClient, createPoolClient, emptyPool, type PoolClient } from "./poolClient";
export { runExclusive, poolKey } from "./keyedQueue";
export { mergeQuestions } from "./poolOperations";
