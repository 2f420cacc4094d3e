// The study-record sync through the cloud backend stand-in on PostgreSQL: the application's sync
// modules push a 100,000-event record and pull it into an empty computer, beside the database's
// own bulk insert and select of the same rows. Reports only; fails when the pull is not whole.
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { runnerImport } from "../web/node_modules/vite/dist/node/index.js";
import { startCloudBackend } from "../stand-ins/cloud-backend/server.mjs";
import { signIn } from "../stand-ins/cloud-backend/sign-in.mjs";

const webRoot = fileURLToPath(new URL("../web", import.meta.url));

async function signedIn(backend, email) {
  const session = await signIn(backend, email);
  return { url: backend.url, publishableKey: backend.publishableKey, userId: session.user.id, accessToken: session.access_token };
}

/** The same rows written and read back by the database alone, as its owner, for another user. */
async function databaseAlone(db, userId, rows) {
  const started = performance.now();
  await db.query(
    `insert into quill_events (user_id, id, ts, context, type, task_id, session_id, payload, server_seq)
     select $1, e.id, e.ts, e.context, e.type, e.task_id, e.session_id, coalesce(e.payload, '{}'), e.seq
     from rows from (jsonb_to_recordset($2::jsonb)
       as (id text, ts timestamptz, context text, type text, "taskId" text, "sessionId" text, payload jsonb))
       with ordinality as e(id, ts, context, type, task_id, session_id, payload, seq)`,
    [userId, JSON.stringify(rows)],
  );
  const insertMs = performance.now() - started;
  const read = performance.now();
  const { rowCount } = await db.query("select * from quill_events where user_id = $1 order by server_seq", [userId]);
  const selectMs = performance.now() - read;
  if (rowCount !== rows.length) throw new Error(`the database read back ${rowCount} of ${rows.length} rows`);
  return { insertMs, selectMs };
}

/** Runs the measure against a fresh stand-in; answers a row for the summary table. */
export async function syncMeasures() {
  const { module } = await runnerImport(join(webRoot, "bench", "sync", "syncMeasures.ts"), {
    configFile: false,
    root: webRoot,
    logLevel: "silent",
    resolve: { alias: { "@": join(webRoot, "src") } },
  });
  const backend = await startCloudBackend();
  try {
    const record = module.benchRecord();
    const account = await signedIn(backend, "bench-sync@example.com");
    const push = await module.pushFrom(account, record);
    // A hosted database keeps its statistics current in the background; a fresh cluster has none
    // yet, and without them the planner reads every later row for each page of the pull.
    await backend.db.query("analyze quill_events");
    const pull = await module.pullInto(account);
    const pushed = (await backend.db.query("select count(*)::int as n from quill_events")).rows[0].n;
    if (pull.events !== pushed) throw new Error(`the empty computer pulled ${pull.events} of ${pushed} events`);

    const other = await signedIn(backend, "bench-database@example.com");
    const rows = (await backend.db.query("select id, ts, context, type, task_id as \"taskId\", session_id as \"sessionId\", payload from quill_events order by server_seq")).rows;
    const alone = await databaseAlone(backend.db, other.userId, rows);

    const syncMs = push.ms + pull.ms;
    const databaseMs = alone.insertMs + alone.selectMs;
    console.log(`study-record sync: ${record.length} events in the record, ${pushed} of them pushed and pulled`);
    console.log(`  push through the backend ${push.ms.toFixed(0)} ms, pull into an empty computer ${pull.ms.toFixed(0)} ms`);
    console.log(`  the database alone: bulk insert ${alone.insertMs.toFixed(0)} ms, select ${alone.selectMs.toFixed(0)} ms`);
    return [
      { measure: "sync push + pull ÷ database alone", result: `${(syncMs / databaseMs).toFixed(2)}×`, target: "≤ 3×", met: syncMs <= 3 * databaseMs },
    ];
  } finally {
    await backend.stop();
  }
}
