// A scripted walk through the PKCE sign-in for tests and scripts without a browser: the
// provider's page is filled in by form post, and the code is exchanged with a verifier.
import { randomToken, codeChallenge } from "./tokens.mjs";

/** Follows the sign-in page for `email`; resolves to the loopback address it redirects to. */
export async function consentAs(backend, { email, name = "", challenge, redirectTo, action = "allow" }) {
  const authorize = new URL("/auth/v1/authorize", backend.url);
  authorize.search = new URLSearchParams({
    provider: "google",
    redirect_to: redirectTo,
    code_challenge: challenge,
    code_challenge_method: "s256",
  }).toString();
  const page = await fetch(authorize, { redirect: "manual" });
  if (page.status !== 200) throw new Error(`authorize answered ${page.status}`);
  const requestId = /name="request" value="([^"]+)"/.exec(await page.text())?.[1];
  const consent = await fetch(new URL("/auth/v1/authorize/consent", backend.url), {
    method: "POST",
    redirect: "manual",
    headers: { "Content-Type": "application/x-www-form-urlencoded" },
    body: new URLSearchParams({ request: requestId, email, name, action }).toString(),
  });
  return consent.headers.get("location");
}

export function exchange(backend, code, verifier) {
  return fetch(new URL("/auth/v1/token?grant_type=pkce", backend.url), {
    method: "POST",
    headers: { apikey: backend.publishableKey, Authorization: `Bearer ${backend.publishableKey}`, "Content-Type": "application/json" },
    body: JSON.stringify({ auth_code: code, code_verifier: verifier }),
  });
}

/** Signs `email` in and resolves to the session the backend issues. */
export async function signIn(backend, email, name = "") {
  const verifier = randomToken(48);
  const location = await consentAs(backend, {
    email,
    name,
    challenge: codeChallenge(verifier),
    redirectTo: "http://127.0.0.1:53917/auth/callback",
  });
  const code = new URL(location).searchParams.get("code");
  const answer = await exchange(backend, code, verifier);
  if (!answer.ok) throw new Error(`exchange answered ${answer.status}: ${await answer.text()}`);
  return answer.json();
}
