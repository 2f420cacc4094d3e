import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";

import { startCloudBackend } from "../cloud-backend/server.mjs";
import { signIn } from "../cloud-backend/sign-in.mjs";
import { startWebService } from "./server.mjs";

const appOrigin = "http://127.0.0.1:4173";
let backend;
let service;

before(async () => {
  backend = await startCloudBackend({ adminEmails: ["admin@example.com"] });
  service = await startWebService({
    allowedOrigins: [appOrigin],
    cloudBackend: backend,
    // 15:30 UTC is already the next day in Japan.
    now: () => Date.parse("2026-05-01T15:30:00Z"),
  });
});
after(async () => {
  await service?.stop();
  await backend?.stop();
});

const call = (path, token, init = {}) =>
  fetch(new URL(path, service.url), { ...init, headers: { ...(token ? { Authorization: `Bearer ${token}` } : {}), ...init.headers } });

describe("question banks and the daily set", () => {
  let token;
  before(async () => {
    token = (await signIn(backend, "learner@example.com")).access_token;
  });

  test("bank pages follow the cursor to the end of a part, in the asked language", async () => {
    const ids = [];
    let since = "";
    let pages = 0;
    for (;;) {
      const answer = await call(`/api/content?part=5&since=${since}&lang=ko`, token);
      assert.equal(answer.status, 200);
      const page = await answer.json();
      pages += 1;
      ids.push(...page.items.map((item) => item.id));
      assert.ok(page.items.every((item) => item.part === 5 && item.question.stem && !item.question.i18n));
      if (!page.next) break;
      since = page.cursor;
    }
    assert.equal(pages, 5);
    assert.equal(new Set(ids).size, 100);
    const first = (await (await call("/api/content?part=5&since=&lang=ko", token)).json()).items[0];
    assert.match(first.question.explanation, /[가-힣]/);
    assert.equal((await (await call("/api/content?part=1&since=", token)).json()).items.length, 0);
  });

  test("the daily set is ten questions of the Japan date, the same for the same band", async () => {
    const answer = await call("/api/daily?band=2", token);
    assert.equal(answer.status, 200);
    const set = await answer.json();
    assert.equal(set.date, "2026-05-02");
    assert.equal(set.items.length, 10);
    assert.deepEqual((await (await call("/api/daily?band=2", token)).json()).items.map((item) => item.id), set.items.map((item) => item.id));
  });

  test("banks and the daily set need a token the cloud backend accepts", async () => {
    for (const path of ["/api/content?part=5&since=", "/api/daily"]) {
      assert.equal((await call(path)).status, 401, path);
      assert.equal((await call(path, "not-a-token")).status, 401, path);
    }
  });
});

describe("account deletion", () => {
  test("deletes the caller's account and its rows at the cloud backend", async () => {
    const session = await signIn(backend, "leaving@example.com");
    const answer = await call("/api/account/delete", session.access_token, { method: "POST", headers: { Accept: "application/json" } });
    assert.equal(answer.status, 200);
    assert.deepEqual(service.deleted, [session.user.id]);
    const { rows } = await backend.db.query("select count(*)::int as n from auth.users where id = $1", [session.user.id]);
    assert.equal(rows[0].n, 0);
    assert.equal((await call("/api/account/delete", session.access_token, { method: "POST" })).status, 401, "the token's user is gone");
  });

  test("an administrator's account is refused with admin_account", async () => {
    const admin = await signIn(backend, "admin@example.com");
    const answer = await call("/api/account/delete", admin.access_token, { method: "POST" });
    assert.equal(answer.status, 403);
    assert.deepEqual(await answer.json(), { error: "admin_account" });
  });
});

describe("announcements, telemetry and the privacy page", () => {
  test("announcements come in the asked language, Japanese by default", async () => {
    const ja = await (await call("/api/announcements")).json();
    const zh = await (await call("/api/announcements?lang=zh-TW")).json();
    assert.ok(ja.items.length >= 2);
    assert.match(zh.items[0].title, /歡迎/);
  });

  test("telemetry takes a JSON object and refuses what cannot be kept", async () => {
    const send = (body, type = "application/json") => call("/api/telemetry", null, { method: "POST", headers: { "content-type": type }, body });
    assert.equal((await send(JSON.stringify({ installId: "i", signals: [] }))).status, 202);
    assert.equal((await send("{not json")).status, 400);
    assert.equal((await send("[1]")).status, 422);
    assert.equal((await send("x".repeat(300 * 1024))).status, 413);
    assert.deepEqual(service.telemetry, [{ installId: "i", signals: [] }]);
  });

  test("the privacy page is served, and the page's origin gets CORS answers", async () => {
    assert.equal((await call("/legal/privacy")).status, 200);
    const preflight = await call("/api/account/delete", null, {
      method: "OPTIONS",
      headers: { Origin: appOrigin, "Access-Control-Request-Method": "POST", "Access-Control-Request-Headers": "authorization" },
    });
    assert.equal(preflight.status, 204);
    assert.equal(preflight.headers.get("access-control-allow-origin"), appOrigin);
  });
});
