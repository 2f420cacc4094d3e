// The cloud backend stand-in: authentication with Google sign-in in the PKCE flow (a
// local sign-in page stands in for the provider), the REST requests of the study
// record's copy run as the token's user on a real PostgreSQL with row-level security,
// and the public storage path of the lesson audio. Listens on 127.0.0.1 only.
import { createReadStream, readdirSync, readFileSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { dirname, join, normalize, sep } from "node:path";
import { fileURLToPath } from "node:url";
import pg from "pg";

import { startCluster } from "./cluster.mjs";
import {
  bearer,
  close,
  crossOrigin,
  escapeHtml,
  listen,
  readBody,
  readJson,
  sendJson,
  sendText,
} from "./http.mjs";
import { codeChallenge, newSecret, randomToken, signToken, verifyToken } from "./tokens.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const accessLifetimeSecs = 3600;
const pendingLifetimeMs = 10 * 60_000;

/** The host's part and then every migration, in file-name order. */
export async function applySchema(db) {
  await db.query(readFileSync(join(here, "host.sql"), "utf8"));
  const folder = join(here, "migrations");
  for (const name of readdirSync(folder).filter((file) => file.endsWith(".sql")).sort()) {
    await db.query(readFileSync(join(folder, name), "utf8"));
  }
}

// Only the loopback callback of the desktop application may receive a code: any port,
// since the listener's port is a setting.
export function isAllowedRedirect(address) {
  try {
    const url = new URL(address);
    return (
      url.protocol === "http:" &&
      (url.hostname === "127.0.0.1" || url.hostname === "localhost") &&
      url.pathname === "/auth/callback" &&
      url.username === "" &&
      url.password === ""
    );
  } catch {
    return false;
  }
}

function redirectWith(redirectTo, params) {
  const url = new URL(redirectTo);
  for (const [key, value] of Object.entries(params)) url.searchParams.set(key, value);
  return url.toString();
}

function userJson(row) {
  return {
    id: row.id,
    aud: "authenticated",
    role: "authenticated",
    email: row.email,
    app_metadata: row.raw_app_meta_data,
    user_metadata: row.raw_user_meta_data,
    identities: [],
    created_at: row.created_at.toISOString(),
    updated_at: row.updated_at.toISOString(),
  };
}

function authError(response, status, errorCode, message) {
  sendJson(response, status, { code: status, error_code: errorCode, msg: message });
}

// PostgREST's way of reporting a database error, with its status.
function restError(response, error, role) {
  const status =
    error.code === "42501" ? (role === "anon" ? 401 : 403) : error.code?.startsWith("22") || error.code?.startsWith("23") ? 400 : 500;
  sendJson(response, status, {
    code: error.code ?? "PGRST000",
    message: error.message,
    details: error.detail ?? null,
    hint: error.hint ?? null,
  });
}

const eventColumns = ["id", "ts", "context", "type", "task_id", "session_id", "payload", "server_seq"];
const filterOperators = { eq: "=", gt: ">", gte: ">=", lt: "<", lte: "<=" };

// The subset of PostgREST's table reads that the page uses: select, column filters,
// one order and a limit. Column names come from the table's own list, values are bound.
export function tableQuery(search) {
  const columns = (search.get("select") ?? "*").split(",").map((column) => column.trim());
  const selected = columns.length === 1 && columns[0] === "*" ? eventColumns : columns;
  for (const column of selected) {
    if (!eventColumns.includes(column)) throw Object.assign(new Error(`unknown column ${column}`), { status: 400 });
  }
  const where = [];
  const values = [];
  let order = "server_seq asc";
  let limit = null;
  for (const [key, value] of search) {
    if (key === "select") continue;
    if (key === "order") {
      const [column, direction = "asc"] = value.split(".");
      if (!eventColumns.includes(column) || !["asc", "desc"].includes(direction)) {
        throw Object.assign(new Error(`bad order ${value}`), { status: 400 });
      }
      order = `${column} ${direction}`;
    } else if (key === "limit") {
      if (!/^\d+$/.test(value)) throw Object.assign(new Error(`bad limit ${value}`), { status: 400 });
      limit = Number(value);
    } else if (eventColumns.includes(key) || key === "user_id") {
      const dot = value.indexOf(".");
      const operator = filterOperators[value.slice(0, dot)];
      if (dot < 0 || !operator) throw Object.assign(new Error(`bad filter ${key}=${value}`), { status: 400 });
      values.push(value.slice(dot + 1));
      where.push(`${key} ${operator} $${values.length}`);
    } else {
      throw Object.assign(new Error(`unknown parameter ${key}`), { status: 400 });
    }
  }
  // ts is sent back as the backend writes it, in UTC with milliseconds.
  const list = selected
    .map((column) =>
      column === "ts" ? `to_char(ts at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"') as ts` : column,
    )
    .join(", ");
  let sql = `select ${list} from public.quill_events`;
  if (where.length) sql += ` where ${where.join(" and ")}`;
  sql += ` order by ${order}`;
  if (limit !== null) sql += ` limit ${limit}`;
  return { sql, values };
}

/**
 * The one byte range a `Range` header asks of a file of `size` bytes: null to send the whole
 * file (no header, a malformed one, or a form this stand-in does not serve, such as several
 * ranges), or "unsatisfiable" when the range starts past the end.
 */
export function byteRange(header, size) {
  const match = /^bytes=(\d*)-(\d*)$/.exec(header ?? "");
  if (!match || (match[1] === "" && match[2] === "")) return null;
  const [first, last] = [match[1], match[2]].map((text) => (text === "" ? null : Number(text)));
  if (first !== null && last !== null && last < first) return null;
  if (first === null) return last === 0 || size === 0 ? "unsatisfiable" : { start: Math.max(0, size - last), end: size - 1 };
  if (first >= size) return "unsatisfiable";
  return { start: first, end: Math.min(last ?? size - 1, size - 1) };
}

/**
 * Starts the stand-in. Options: `port` (0 for a free one), `allowedOrigins` (the
 * application's page origins), `publishableKey`, `serviceKey`, `audioDir` (files of the
 * public storage path), `adminEmails` (accounts marked as administrators).
 */
export async function startCloudBackend(options = {}) {
  const cluster = await startCluster();
  const pool = new pg.Pool({ ...cluster, max: 8 });
  pool.on("error", () => {});
  try {
    await applySchema(pool);
  } catch (error) {
    await pool.end();
    await cluster.stop();
    throw error;
  }

  const secret = newSecret();
  const publishableKey = options.publishableKey ?? `sb_publishable_${randomToken(16)}`;
  const serviceKey = options.serviceKey ?? `sb_secret_${randomToken(24)}`;
  const allowedOrigins = options.allowedOrigins ?? [];
  const adminEmails = new Set(options.adminEmails ?? []);
  const pending = new Map(); // sign-in page request id -> { redirectTo, challenge, expires }
  const codes = new Map(); // code -> { userId, challenge, expires }
  const refreshTokens = new Map(); // refresh token -> { userId, sessionId }
  let baseUrl = "";

  // Runs `work` in one transaction as the request's role, with the token's claims for auth.uid().
  async function asRequest(claims, work) {
    const client = await pool.connect();
    try {
      await client.query("begin");
      await client.query(`set local role ${claims.role === "authenticated" ? "authenticated" : "anon"}`);
      await client.query("select set_config('request.jwt.claims', $1, true)", [JSON.stringify(claims)]);
      const result = await work(client);
      await client.query("commit");
      return result;
    } catch (error) {
      await client.query("rollback").catch(() => {});
      throw error;
    } finally {
      client.release();
    }
  }

  async function findUser(id) {
    const { rows } = await pool.query("select * from auth.users where id = $1", [id]);
    return rows[0] ?? null;
  }

  async function issueSession(user, sessionId = randomToken(12)) {
    const now = Math.floor(Date.now() / 1000);
    const claims = {
      sub: user.id,
      aud: "authenticated",
      role: "authenticated",
      email: user.email,
      session_id: sessionId,
      app_metadata: user.raw_app_meta_data,
      user_metadata: user.raw_user_meta_data,
      iat: now,
      exp: now + accessLifetimeSecs,
    };
    const refreshToken = randomToken();
    refreshTokens.set(refreshToken, { userId: user.id, sessionId });
    return {
      access_token: signToken(secret, claims),
      token_type: "bearer",
      expires_in: accessLifetimeSecs,
      expires_at: now + accessLifetimeSecs,
      refresh_token: refreshToken,
      user: userJson(user),
    };
  }

  // The caller's claims: a signed user token, the publishable key as the anonymous role,
  // the service key as the service role; anything else is refused.
  function requestClaims(request) {
    const apikey = request.headers.apikey;
    if (apikey !== publishableKey && apikey !== serviceKey) return null;
    const token = bearer(request) ?? apikey;
    if (token === publishableKey) return { role: "anon" };
    if (token === serviceKey && apikey === serviceKey) return { role: "service_role" };
    const claims = verifyToken(secret, token);
    return claims?.role === "authenticated" ? claims : null;
  }

  function signInPage(requestId, problem = "") {
    return `<!doctype html><html lang="en"><meta charset="utf-8"><title>Sign in (stand-in provider)</title>
<body style="font-family:system-ui,sans-serif;max-width:28rem;margin:3rem auto">
<h1>Sign in with Google</h1><p>A local stand-in of the provider. Enter any address.</p>
${problem ? `<p role="alert">${escapeHtml(problem)}</p>` : ""}
<form method="post" action="/auth/v1/authorize/consent">
<input type="hidden" name="request" value="${escapeHtml(requestId)}">
<p><label>Email <input name="email" type="email" required data-testid="provider-email"></label></p>
<p><label>Name <input name="name" data-testid="provider-name"></label></p>
<p><button name="action" value="allow" data-testid="provider-allow">Continue</button>
<button name="action" value="deny" formnovalidate data-testid="provider-deny">Cancel</button></p>
</form></body></html>`;
  }

  async function authorize(url, response) {
    const redirectTo = url.searchParams.get("redirect_to") ?? "";
    if (!isAllowedRedirect(redirectTo)) {
      return sendText(response, 400, "redirect_to is not an allowed address");
    }
    const challenge = url.searchParams.get("code_challenge") ?? "";
    if (url.searchParams.get("provider") !== "google") {
      return redirect(response, redirectWith(redirectTo, { error: "invalid_request", error_description: "Unsupported provider" }));
    }
    if (!/^[A-Za-z0-9_-]{43}$/.test(challenge) || url.searchParams.get("code_challenge_method")?.toLowerCase() !== "s256") {
      return redirect(response, redirectWith(redirectTo, { error: "invalid_request", error_description: "PKCE S256 challenge required" }));
    }
    const requestId = randomToken();
    pending.set(requestId, { redirectTo, challenge, expires: Date.now() + pendingLifetimeMs });
    sendText(response, 200, signInPage(requestId), "text/html; charset=utf-8");
  }

  async function consent(request, response) {
    const form = new URLSearchParams(await readBody(request));
    const requestId = form.get("request") ?? "";
    const entry = pending.get(requestId);
    pending.delete(requestId);
    if (!entry || entry.expires < Date.now()) return sendText(response, 400, "This sign-in has expired. Start again from the application.");
    if (form.get("action") !== "allow") {
      return redirect(response, redirectWith(entry.redirectTo, { error: "access_denied", error_description: "The user cancelled the sign-in" }));
    }
    const email = (form.get("email") ?? "").trim().toLowerCase();
    if (!/^[^@\s]+@[^@\s]+$/.test(email)) return sendText(response, 400, "An email address is required.");
    const name = (form.get("name") ?? "").trim();
    const appMeta = { provider: "google", providers: ["google"], ...(adminEmails.has(email) ? { quill_admin: true } : {}) };
    const userMeta = name ? { full_name: name, name, email } : { email };
    const { rows } = await pool.query(
      `insert into auth.users (email, raw_app_meta_data, raw_user_meta_data) values ($1, $2, $3)
       on conflict (email) do update set raw_app_meta_data = excluded.raw_app_meta_data,
         raw_user_meta_data = excluded.raw_user_meta_data, updated_at = now()
       returning *`,
      [email, appMeta, userMeta],
    );
    const code = randomToken();
    codes.set(code, { userId: rows[0].id, challenge: entry.challenge, expires: Date.now() + pendingLifetimeMs });
    redirect(response, redirectWith(entry.redirectTo, { code }));
  }

  async function token(url, request, response) {
    const body = (await readJson(request)) ?? {};
    const grant = url.searchParams.get("grant_type");
    if (grant === "pkce") {
      const entry = codes.get(body.auth_code);
      // A code is spent by its first exchange, right or wrong.
      codes.delete(body.auth_code);
      if (!entry || entry.expires < Date.now()) return authError(response, 400, "flow_state_not_found", "invalid flow state, no valid flow state found");
      if (typeof body.code_verifier !== "string" || codeChallenge(body.code_verifier) !== entry.challenge) {
        return authError(response, 400, "bad_code_verifier", "code challenge does not match previously saved code verifier");
      }
      const user = await findUser(entry.userId);
      if (!user) return authError(response, 400, "user_not_found", "User not found");
      return sendJson(response, 200, await issueSession(user));
    }
    if (grant === "refresh_token") {
      const entry = refreshTokens.get(body.refresh_token);
      refreshTokens.delete(body.refresh_token);
      const user = entry && (await findUser(entry.userId));
      if (!user) return authError(response, 400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
      return sendJson(response, 200, await issueSession(user, entry.sessionId));
    }
    authError(response, 400, "unsupported_grant_type", "unsupported grant type");
  }

  function redirect(response, location) {
    response.writeHead(303, { Location: location });
    response.end();
  }

  async function rest(url, request, response, claims) {
    if (request.method === "POST" && url.pathname === "/rest/v1/rpc/quill_push_events") {
      const body = await readJson(request);
      try {
        const stored = await asRequest(claims, async (client) => {
          const { rows } = await client.query("select public.quill_push_events($1::jsonb) as stored", [
            JSON.stringify(body?.p_events ?? null),
          ]);
          return rows[0].stored;
        });
        return sendJson(response, 200, stored);
      } catch (error) {
        return restError(response, error, claims.role);
      }
    }
    if (request.method === "GET" && url.pathname === "/rest/v1/quill_events") {
      const { sql, values } = tableQuery(url.searchParams);
      try {
        const rows = await asRequest(claims, async (client) => (await client.query(sql, values)).rows);
        return sendJson(response, 200, rows.map((row) => (row.server_seq === undefined ? row : { ...row, server_seq: Number(row.server_seq) })));
      } catch (error) {
        return restError(response, error, claims.role);
      }
    }
    sendJson(response, 404, { code: "PGRST202", message: "not found" });
  }

  // Media players fetch audio in byte ranges and seek with them, as they do from the real storage.
  function storage(request, url, response) {
    const prefix = "/storage/v1/object/public/content-images/";
    const relative = decodeURIComponent(url.pathname.slice(prefix.length));
    const file = options.audioDir && normalize(join(options.audioDir, relative));
    const inside = Boolean(file) && file.startsWith(normalize(options.audioDir) + sep);
    const stat = inside ? statSync(file, { throwIfNoEntry: false }) : undefined;
    if (!stat?.isFile()) {
      return sendJson(response, 404, { statusCode: "404", error: "not_found", message: "Object not found" });
    }
    const headers = { "Content-Type": file.endsWith(".mp3") ? "audio/mpeg" : "application/octet-stream", "Accept-Ranges": "bytes" };
    const range = byteRange(request.headers.range, stat.size);
    if (range === null) {
      response.writeHead(200, { ...headers, "Content-Length": stat.size });
      return createReadStream(file).pipe(response);
    }
    if (range === "unsatisfiable") {
      response.writeHead(416, { ...headers, "Content-Range": `bytes */${stat.size}` });
      return response.end();
    }
    const { start, end } = range;
    response.writeHead(206, { ...headers, "Content-Length": end - start + 1, "Content-Range": `bytes ${start}-${end}/${stat.size}` });
    createReadStream(file, { start, end }).pipe(response);
  }

  async function route(request, response) {
    if (crossOrigin(request, response, allowedOrigins)) return;
    const url = new URL(request.url, baseUrl);
    const path = url.pathname;
    // The provider's part is opened by the learner's browser and needs no key.
    if (request.method === "GET" && path === "/auth/v1/authorize") return authorize(url, response);
    if (request.method === "POST" && path === "/auth/v1/authorize/consent") return consent(request, response);
    if (request.method === "GET" && path.startsWith("/storage/v1/object/public/content-images/")) return storage(request, url, response);

    const claims = requestClaims(request);
    if (!claims) return sendJson(response, 401, { message: "Invalid API key or token" });
    if (request.method === "POST" && path === "/auth/v1/token") return token(url, request, response);
    if (path === "/auth/v1/user" && request.method === "GET") {
      const user = claims.sub && (await findUser(claims.sub));
      return user ? sendJson(response, 200, userJson(user)) : authError(response, 401, "no_authorization", "not signed in");
    }
    if (path === "/auth/v1/logout" && request.method === "POST") {
      if (claims.session_id) {
        for (const [token, entry] of refreshTokens) if (entry.sessionId === claims.session_id) refreshTokens.delete(token);
      }
      response.writeHead(204);
      return response.end();
    }
    const adminUser = /^\/auth\/v1\/admin\/users\/([0-9a-f-]{36})$/.exec(path);
    if (adminUser && request.method === "DELETE") {
      if (claims.role !== "service_role") return authError(response, 403, "not_admin", "User not allowed");
      const { rows } = await pool.query("delete from auth.users where id = $1 returning id", [adminUser[1]]);
      if (rows.length === 0) return authError(response, 404, "user_not_found", "User not found");
      for (const [token, entry] of refreshTokens) if (entry.userId === adminUser[1]) refreshTokens.delete(token);
      return sendJson(response, 200, {});
    }
    if (path.startsWith("/rest/v1/")) return rest(url, request, response, claims);
    sendJson(response, 404, { message: "not found" });
  }

  const server = createServer((request, response) => {
    route(request, response).catch((error) => {
      if (response.headersSent) return response.destroy();
      sendJson(response, error.status ?? 500, { message: error.message });
    });
  });
  let port;
  try {
    port = await listen(server, options.port ?? 0);
  } catch (error) {
    await pool.end();
    await cluster.stop();
    throw error;
  }
  baseUrl = `http://127.0.0.1:${port}`;

  return {
    url: baseUrl,
    port,
    publishableKey,
    serviceKey,
    /** A direct connection as the cluster's owner, for checks that bypass the front. */
    db: pool,
    /** Turns on the application's page origin after start-up (a browser test learns it late). */
    allowOrigin(origin) {
      if (!allowedOrigins.includes(origin)) allowedOrigins.push(origin);
    },
    async stop() {
      await close(server);
      await pool.end();
      await cluster.stop();
    },
  };
}
