// Access tokens of the stand-in: HS256 JSON web tokens signed with a secret made at
// start-up, so a token from another run or with a changed claim is refused.
import { createHash, createHmac, randomBytes, timingSafeEqual } from "node:crypto";

const encode = (value) => Buffer.from(JSON.stringify(value)).toString("base64url");

export function newSecret() {
  return randomBytes(32);
}

export function signToken(secret, claims) {
  const head = `${encode({ alg: "HS256", typ: "JWT" })}.${encode(claims)}`;
  return `${head}.${createHmac("sha256", secret).update(head).digest("base64url")}`;
}

/** The claims of a token signed with `secret` that has not expired, else null. */
export function verifyToken(secret, token, now = Date.now()) {
  const parts = typeof token === "string" ? token.split(".") : [];
  if (parts.length !== 3) return null;
  const expected = createHmac("sha256", secret).update(`${parts[0]}.${parts[1]}`).digest();
  const given = Buffer.from(parts[2], "base64url");
  if (given.length !== expected.length || !timingSafeEqual(given, expected)) return null;
  try {
    const head = JSON.parse(Buffer.from(parts[0], "base64url").toString("utf8"));
    const claims = JSON.parse(Buffer.from(parts[1], "base64url").toString("utf8"));
    if (head.alg !== "HS256") return null;
    if (typeof claims.exp !== "number" || claims.exp * 1000 <= now) return null;
    return claims;
  } catch {
    return null;
  }
}

/** The S256 challenge of a PKCE code verifier. */
export function codeChallenge(verifier) {
  return createHash("sha256").update(verifier).digest("base64url");
}

export function randomToken(bytes = 24) {
  return randomBytes(bytes).toString("base64url");
}
