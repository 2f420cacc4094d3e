import { errorReason, failureReason } from "./failureReason";

test.each([
  ["Rate-limit exceeded", "rate_limit"],
  ["HTTP 429", "rate_limit"],
  ["error 4290", "other"],
  ["Unauthorised", "auth"],
  ["sign in required", "auth"],
  ["サインインの応答に code がありません", "other"],
  ["Request timed out", "timeout"],
  ["time out", "timeout"],
  ["TypeError: fetch failed", "network"],
  ["connect ECONNREFUSED 127.0.0.1:53917", "network"],
  ["the auth socket", "auth"],
])("errorReason(%j) is %s", (message, reason) => {
  expect(errorReason(message)).toBe(reason);
});

test.each([
  ["サインインをキャンセルしました", "cancelled"],
  ["Browser window CLOSED", "cancelled"],
  ["サインインがタイムアウトしました", "other"],
  ["login timed out", "auth"],
])("failureReason(%j) is %s", (message, reason) => {
  expect(failureReason(message)).toBe(reason);
});
