import assert from "node:assert/strict";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { after, before, describe, test } from "node:test";

import { startCloudBackend } from "./server.mjs";
import { consentAs, exchange, signIn } from "./sign-in.mjs";
import { codeChallenge, randomToken } from "./tokens.mjs";

const appOrigin = "http://127.0.0.1:4173";
const storageRoot = mkdtempSync(join(tmpdir(), "quill-storage-"));
const audioDir = join(storageRoot, "audio");
let backend;

before(async () => {
  mkdirSync(join(audioDir, "audio"), { recursive: true });
  writeFileSync(join(audioDir, "audio", "q1.mp3"), "ID3 fake");
  writeFileSync(join(storageRoot, "secret.txt"), "outside");
  backend = await startCloudBackend({ allowedOrigins: [appOrigin], audioDir });
});
after(async () => {
  await backend?.stop();
  rmSync(storageRoot, { recursive: true, force: true });
});

function rest(path, token, init = {}) {
  return fetch(new URL(path, backend.url), {
    ...init,
    headers: { apikey: backend.publishableKey, Authorization: `Bearer ${token}`, "Content-Type": "application/json" },
  });
}

const push = (token, events) =>
  rest("/rest/v1/rpc/quill_push_events", token, { method: "POST", body: JSON.stringify({ p_events: events }) });

async function pull(token, userId, since = 0) {
  const query = new URLSearchParams({
    select: "id,ts,context,type,task_id,session_id,payload,server_seq",
    user_id: `eq.${userId}`,
    server_seq: `gt.${since}`,
    order: "server_seq.asc",
    limit: "500",
  });
  const answer = await rest(`/rest/v1/quill_events?${query}`, token);
  assert.equal(answer.status, 200, await answer.clone().text());
  return answer.json();
}

const event = (id, extra = {}) => ({
  id,
  ts: "2026-03-04T05:06:07Z",
  context: "study",
  type: "study_test_graded",
  taskId: null,
  sessionId: null,
  payload: { score: 1 },
  ...extra,
});

describe("sign-in", () => {
  const redirectTo = "http://127.0.0.1:53917/auth/callback";

  test("a code is exchanged only with the verifier of the challenge it was issued for, once", async () => {
    const verifier = randomToken(48);
    const location = await consentAs(backend, { email: "pkce@example.com", name: "Pat Kim", challenge: codeChallenge(verifier), redirectTo });
    const redirect = new URL(location);
    assert.equal(`${redirect.origin}${redirect.pathname}`, redirectTo);
    const code = redirect.searchParams.get("code");

    const foreign = await exchange(backend, code, randomToken(48));
    assert.equal(foreign.status, 400);
    assert.equal((await foreign.json()).error_code, "bad_code_verifier");
    const retried = await exchange(backend, code, verifier);
    assert.equal(retried.status, 400, "a refused exchange spends the code");

    const session = await signIn(backend, "pkce@example.com", "Pat Kim");
    assert.equal(session.user.email, "pkce@example.com");
    assert.equal(session.user.app_metadata.provider, "google");
    assert.equal(session.user.user_metadata.full_name, "Pat Kim");
    const me = await fetch(new URL("/auth/v1/user", backend.url), {
      headers: { apikey: backend.publishableKey, Authorization: `Bearer ${session.access_token}` },
    });
    assert.equal((await me.json()).id, session.user.id);
  });

  test("the provider's refusal comes back as an error redirect", async () => {
    const location = await consentAs(backend, { email: "x@example.com", challenge: codeChallenge(randomToken(48)), redirectTo, action: "deny" });
    const query = new URL(location).searchParams;
    assert.equal(query.get("error"), "access_denied");
    assert.ok(query.get("error_description"));
    assert.equal(query.get("code"), null);
  });

  test("codes go only to the loopback callback, and only with an S256 challenge", async () => {
    for (const address of ["https://evil.example/auth/callback", "http://127.0.0.1:53917/other", "http://user@127.0.0.1/auth/callback"]) {
      const url = new URL("/auth/v1/authorize", backend.url);
      url.search = new URLSearchParams({ provider: "google", redirect_to: address, code_challenge: codeChallenge("v"), code_challenge_method: "s256" });
      assert.equal((await fetch(url, { redirect: "manual" })).status, 400, address);
    }
    const plain = new URL("/auth/v1/authorize", backend.url);
    plain.search = new URLSearchParams({ provider: "google", redirect_to: redirectTo, code_challenge: "x", code_challenge_method: "plain" });
    const answer = await fetch(plain, { redirect: "manual" });
    assert.equal(new URL(answer.headers.get("location")).searchParams.get("error"), "invalid_request");
  });

  test("a refresh token is rotated, and sign-out ends the session's refresh", async () => {
    const session = await signIn(backend, "refresh@example.com");
    const grant = (token) =>
      fetch(new URL("/auth/v1/token?grant_type=refresh_token", backend.url), {
        method: "POST",
        headers: { apikey: backend.publishableKey, "Content-Type": "application/json" },
        body: JSON.stringify({ refresh_token: token }),
      });
    const renewed = await grant(session.refresh_token);
    assert.equal(renewed.status, 200);
    const next = await renewed.json();
    assert.equal((await grant(session.refresh_token)).status, 400, "a used refresh token is spent");

    const out = await rest("/auth/v1/logout?scope=global", next.access_token, { method: "POST" });
    assert.equal(out.status, 204);
    assert.equal((await grant(next.refresh_token)).status, 400);
  });

  test("the application's origin gets its preflight answered; another origin does not", async () => {
    const preflight = (origin) =>
      fetch(new URL("/rest/v1/rpc/quill_push_events", backend.url), {
        method: "OPTIONS",
        headers: { Origin: origin, "Access-Control-Request-Method": "POST", "Access-Control-Request-Headers": "apikey,authorization,content-type" },
      });
    const own = await preflight(appOrigin);
    assert.equal(own.status, 204);
    assert.equal(own.headers.get("access-control-allow-origin"), appOrigin);
    assert.match(own.headers.get("access-control-allow-headers"), /apikey/);
    const other = await preflight("http://127.0.0.1:9");
    assert.equal(other.headers.get("access-control-allow-origin"), null);
  });
});

describe("the study record's copy", () => {
  let ann;
  let ben;
  before(async () => {
    ann = await signIn(backend, "ann@example.com", "Ann");
    ben = await signIn(backend, "ben@example.com", "Ben");
  });

  test("a push sent again stores no second copy, and numbers rise in push order", async () => {
    const first = await push(ann.access_token, [event("a1"), event("a2", { taskId: "t", payload: null })]);
    assert.equal(first.status, 200, await first.clone().text());
    assert.equal(await first.json(), 2);
    assert.equal(await (await push(ann.access_token, [event("a2"), event("a3")])).json(), 1);

    const rows = await pull(ann.access_token, ann.user.id);
    assert.deepEqual(rows.map((row) => row.id), ["a1", "a2", "a3"]);
    assert.deepEqual(rows.map((row) => row.server_seq), [1, 2, 3]);
    assert.deepEqual(rows[1], {
      id: "a2", ts: "2026-03-04T05:06:07.000Z", context: "study", type: "study_test_graded",
      task_id: "t", session_id: null, payload: {}, server_seq: 2,
    });
    assert.deepEqual((await pull(ann.access_token, ann.user.id, 2)).map((row) => row.id), ["a3"]);
  });

  test("each user reads and pushes only their own rows; an id is unique per user, not across users", async () => {
    assert.equal(await (await push(ben.access_token, [event("a1", { payload: { ben: true } })])).json(), 1);
    assert.deepEqual(await pull(ben.access_token, ann.user.id), [], "another user's rows are not visible");
    const bens = await pull(ben.access_token, ben.user.id);
    assert.deepEqual(bens.map((row) => [row.id, row.server_seq, row.payload]), [["a1", 1, { ben: true }]]);
    assert.deepEqual((await pull(ann.access_token, ann.user.id)).find((row) => row.id === "a1").payload, { score: 1 });
  });

  test("requests without a valid user token are refused", async () => {
    const anonymous = await push(backend.publishableKey, [event("anon")]);
    assert.equal(anonymous.status, 401);
    const [head, claims, signature] = ann.access_token.split(".");
    const forged = Buffer.from(JSON.stringify({ ...JSON.parse(Buffer.from(claims, "base64url")), sub: ben.user.id })).toString("base64url");
    assert.equal((await push(`${head}.${forged}.${signature}`, [event("forged")])).status, 401);
    const noKey = await fetch(new URL("/rest/v1/quill_events?select=id", backend.url), {
      headers: { Authorization: `Bearer ${ann.access_token}` },
    });
    assert.equal(noKey.status, 401);
    const readAnonymously = await rest("/rest/v1/quill_events?select=id", backend.publishableKey);
    assert.equal(readAnonymously.status, 401);
  });

  test("a push that waits for another of the same user gets later numbers; other users do not wait", async () => {
    const cara = await signIn(backend, "cara@example.com");
    // A push held open inside a transaction keeps the user's counter row locked.
    const held = await backend.db.connect();
    try {
      await held.query("begin");
      await held.query("set local role authenticated");
      await held.query("select set_config('request.jwt.claims', $1, true)", [JSON.stringify({ sub: cara.user.id, role: "authenticated" })]);
      await held.query("select public.quill_push_events($1::jsonb)", [JSON.stringify([event("slow")])]);

      const later = push(cara.access_token, [event("fast")]);
      // Ben is not held up by Cara's open push.
      assert.equal((await push(ben.access_token, [event("b-free")])).status, 200);
      // The second push of Cara waits on the lock until the first commits.
      for (let waited = 0; ; waited += 20) {
        const { rows } = await backend.db.query(
          "select count(*)::int as n from pg_stat_activity where wait_event_type = 'Lock' and query like '%quill_push_events%'",
        );
        if (rows[0].n > 0) break;
        assert.ok(waited < 30_000, "the second push never waited");
        await new Promise((resolve) => setTimeout(resolve, 20));
      }
      assert.deepEqual(await pull(cara.access_token, cara.user.id), [], "nothing is visible before the commit");
      await held.query("commit");
      assert.equal((await later).status, 200);
    } finally {
      held.release();
    }
    const rows = await pull(cara.access_token, cara.user.id);
    assert.deepEqual(rows.map((row) => [row.id, row.server_seq]), [["slow", 1], ["fast", 2]]);
  });

  test("the table takes no direct writes", async () => {
    const insert = await rest("/rest/v1/quill_events", ann.access_token, { method: "POST", body: "{}" });
    assert.equal(insert.status, 404);
    await assert.rejects(
      (async () => {
        const client = await backend.db.connect();
        try {
          await client.query("begin");
          await client.query("set local role authenticated");
          await client.query("insert into public.quill_events (user_id, id, ts, context, type, server_seq) values (gen_random_uuid(), 'x', now(), 'c', 't', 1)");
        } finally {
          await client.query("rollback");
          client.release();
        }
      })(),
      /permission denied/,
    );
  });

  test("deleting a user through the service key removes their rows", async () => {
    const dee = await signIn(backend, "dee@example.com");
    await push(dee.access_token, [event("d1")]);
    const refused = await rest(`/auth/v1/admin/users/${dee.user.id}`, dee.access_token, { method: "DELETE" });
    assert.equal(refused.status, 403);
    const removed = await fetch(new URL(`/auth/v1/admin/users/${dee.user.id}`, backend.url), {
      method: "DELETE",
      headers: { apikey: backend.serviceKey, Authorization: `Bearer ${backend.serviceKey}` },
    });
    assert.equal(removed.status, 200);
    const { rows } = await backend.db.query("select count(*)::int as n from public.quill_events where user_id = $1", [dee.user.id]);
    assert.equal(rows[0].n, 0);
  });
});

test("the public storage path serves the lesson audio and nothing outside its folder", async () => {
  const object = (path) => fetch(`${backend.url}/storage/v1/object/public/content-images/${path}`);
  const audio = await object("audio/q1.mp3");
  assert.equal(audio.status, 200);
  assert.equal(audio.headers.get("content-type"), "audio/mpeg");
  assert.equal(await audio.text(), "ID3 fake");
  for (const path of ["audio/none.mp3", "..%2Fsecret.txt", "audio/..%2F..%2Fsecret.txt", "audio"]) {
    assert.equal((await object(path)).status, 404, path);
  }
});

test("the lesson audio is served in the byte ranges a media player asks for", async () => {
  const url = `${backend.url}/storage/v1/object/public/content-images/audio/q1.mp3`;
  // The file holds "ID3 fake" (8 bytes).
  const cases = [
    { range: "bytes=0-", status: 206, body: "ID3 fake", contentRange: "bytes 0-7/8" },
    { range: "bytes=4-6", status: 206, body: "fak", contentRange: "bytes 4-6/8" },
    { range: "bytes=4-100", status: 206, body: "fake", contentRange: "bytes 4-7/8" },
    { range: "bytes=-3", status: 206, body: "ake", contentRange: "bytes 5-7/8" },
    { range: "bytes=8-", status: 416, body: "", contentRange: "bytes */8" },
    { range: "bytes=6-2", status: 200, body: "ID3 fake", contentRange: null },
    { range: "bytes=0-1,4-5", status: 200, body: "ID3 fake", contentRange: null },
  ];
  for (const { range, status, body, contentRange } of cases) {
    const response = await fetch(url, { headers: { Range: range } });
    assert.equal(response.status, status, range);
    assert.equal(await response.text(), body, range);
    assert.equal(response.headers.get("content-range"), contentRange, range);
    assert.equal(response.headers.get("accept-ranges"), "bytes", range);
  }
});
