// The short reason that a usage signal carries for a failure, read from the failure's message.

export type ErrorReason = "rate_limit" | "auth" | "timeout" | "network" | "other";
export type FailureReason = ErrorReason | "cancelled";

const reasonGroups: Array<[ErrorReason, RegExp]> = [
  ["rate_limit", /rate.?limit|usage limit|limit reached|too many requests|\b429\b|quota/],
  ["auth", /not logged in|unauthori[zs]ed|\b401\b|login|sign.?in|auth|credential|oauth/],
  ["timeout", /timed? ?out|timeout|deadline/],
  ["network", /network|econn|enotfound|fetch failed|offline|socket|dns|getaddrinfo/],
];

/** The first group whose words the lower-cased message holds, else `other`. */
export function errorReason(message: string): ErrorReason {
  const text = message.toLowerCase();
  return reasonGroups.find(([, words]) => words.test(text))?.[0] ?? "other";
}

/** Like errorReason, but a failure that the learner caused by cancelling or closing is `cancelled`. */
export function failureReason(message: string): FailureReason {
  return /cancel|closed|abort|キャンセル|中止/i.test(message) ? "cancelled" : errorReason(message);
}
