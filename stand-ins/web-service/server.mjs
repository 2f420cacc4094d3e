// The application's web service stand-in: question-bank pages and the daily set from the
// built-in content, announcements, telemetry intake, the privacy page, and account
// deletion, which checks the caller's token with the cloud backend and deletes the user
// there with the service key. Listens on 127.0.0.1 only.
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

import { bearer, close, crossOrigin, listen, readBody, sendJson, sendText } from "../cloud-backend/http.mjs";
import { bankPage, dailySet, japanDate } from "./content.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const telemetryLimit = 256 * 1024;
const languages = ["ja", "ko", "zh-TW"];

/**
 * Starts the stand-in. Options: `port` (0 for a free one), `allowedOrigins` (the
 * application's page origins), `cloudBackend` ({ url, publishableKey, serviceKey }),
 * `now` (a clock for the daily set's Japan date) and `bankIdPrefix` (put before every
 * question-bank id, none by default).
 */
export async function startWebService(options = {}) {
  const allowedOrigins = options.allowedOrigins ?? [];
  const now = options.now ?? Date.now;
  const announcements = JSON.parse(readFileSync(join(here, "announcements.json"), "utf8"));
  const telemetry = [];
  const deleted = [];
  // Recordings are served by the cloud backend's public storage.
  const itemOptions = { audioHost: options.cloudBackend?.url };

  // The signed-in user behind a token, as the cloud backend knows it; null when it refuses.
  async function userOf(request) {
    const token = bearer(request);
    const backend = options.cloudBackend;
    if (!token || !backend) return null;
    const answer = await fetch(`${backend.url}/auth/v1/user`, {
      headers: { apikey: backend.publishableKey, Authorization: `Bearer ${token}` },
    });
    return answer.ok ? answer.json() : null;
  }

  function language(url) {
    const lang = url.searchParams.get("lang");
    return lang && languages.includes(lang) ? lang : "ja";
  }

  async function deleteAccount(request, response) {
    const user = await userOf(request);
    if (!user) return sendJson(response, 401, { error: "not_signed_in" });
    if (user.app_metadata?.quill_admin === true) return sendJson(response, 403, { error: "admin_account" });
    const backend = options.cloudBackend;
    const answer = await fetch(`${backend.url}/auth/v1/admin/users/${encodeURIComponent(user.id)}`, {
      method: "DELETE",
      headers: { apikey: backend.serviceKey, Authorization: `Bearer ${backend.serviceKey}` },
    });
    if (!answer.ok) return sendJson(response, 502, { error: `backend ${answer.status}` });
    deleted.push(user.id);
    sendJson(response, 200, { deleted: true });
  }

  async function acceptTelemetry(request, response) {
    if (!(request.headers["content-type"] ?? "").startsWith("application/json")) {
      return sendJson(response, 400, { error: "content-type must be application/json" });
    }
    let envelope;
    try {
      envelope = JSON.parse(await readBody(request, telemetryLimit));
    } catch (error) {
      return sendJson(response, error.status ?? 400, { error: error.message });
    }
    if (envelope === null || typeof envelope !== "object" || Array.isArray(envelope)) {
      return sendJson(response, 422, { error: "envelope must be an object" });
    }
    telemetry.push(envelope);
    sendJson(response, 202, { accepted: true });
  }

  async function route(request, response) {
    if (crossOrigin(request, response, allowedOrigins)) return;
    const url = new URL(request.url, "http://127.0.0.1");
    const path = url.pathname;
    const method = request.method;

    if (method === "GET" && path === "/api/content") {
      if (!(await userOf(request))) return sendJson(response, 401, { error: "not_signed_in" });
      const part = Number(url.searchParams.get("part"));
      if (!Number.isInteger(part) || part < 1 || part > 7) return sendJson(response, 400, { error: "part must be 1 to 7" });
      const since = url.searchParams.get("since");
      const page = bankPage(part, since, language(url), { ...itemOptions, idPrefix: options.bankIdPrefix });
      return sendJson(response, 200, page);
    }
    if (method === "GET" && path === "/api/daily") {
      if (!(await userOf(request))) return sendJson(response, 401, { error: "not_signed_in" });
      const bandText = url.searchParams.get("band");
      const band = bandText === null ? null : Number(bandText);
      if (band !== null && !(Number.isInteger(band) && band >= 1 && band <= 5)) {
        return sendJson(response, 400, { error: "band must be 1 to 5" });
      }
      return sendJson(response, 200, dailySet(japanDate(now()), band, language(url), itemOptions));
    }
    if (method === "POST" && path === "/api/account/delete") return deleteAccount(request, response);
    if (method === "GET" && path === "/api/announcements") {
      return sendJson(response, 200, { items: announcements[language(url)] ?? [] });
    }
    if (method === "POST" && path === "/api/telemetry") return acceptTelemetry(request, response);
    if (method === "GET" && path === "/legal/privacy") {
      return sendText(
        response,
        200,
        '<!doctype html><html lang="ja"><meta charset="utf-8"><title>プライバシーポリシー</title><h1>プライバシーポリシー</h1><p>開発用のページです。</p></html>',
        "text/html; charset=utf-8",
      );
    }
    sendJson(response, 404, { error: "not_found" });
  }

  const server = createServer((request, response) => {
    route(request, response).catch((error) => {
      if (response.headersSent) return response.destroy();
      sendJson(response, error.status ?? 500, { error: error.message });
    });
  });
  const port = await listen(server, options.port ?? 0);
  return {
    url: `http://127.0.0.1:${port}`,
    port,
    /** Telemetry envelopes received so far, oldest first. */
    telemetry,
    /** Ids of the accounts deleted through this service. */
    deleted,
    allowOrigin(origin) {
      if (!allowedOrigins.includes(origin)) allowedOrigins.push(origin);
    },
    stop: () => close(server),
  };
}
