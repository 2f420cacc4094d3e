// A throwaway PostgreSQL cluster for the cloud backend stand-in: created in a temporary
// folder, listening on 127.0.0.1 at a free port with a random password, and removed
// again by stop(). As root the server runs under the `postgres` account, which
// PostgreSQL requires.
import { spawn, execFileSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { chownSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

const binDir = process.env.QUILL_PG_BIN ?? "/usr/lib/postgresql/15/bin";
const readyLine = "database system is ready to accept connections";
const startLimitMs = 60_000;

function serverAccount() {
  if (process.getuid?.() !== 0) return {};
  const line = readFileSync("/etc/passwd", "utf8")
    .split("\n")
    .find((entry) => entry.startsWith("postgres:"));
  if (!line) throw new Error("running as root needs the postgres account to own the cluster");
  const [, , uid, gid] = line.split(":");
  return { uid: Number(uid), gid: Number(gid) };
}

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = createServer();
    probe.once("error", reject);
    probe.listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

function runServer(dataDir, port, account) {
  return new Promise((resolve, reject) => {
    const child = spawn(
      join(binDir, "postgres"),
      [
        "-D", dataDir,
        "-p", String(port),
        "-c", "listen_addresses=127.0.0.1",
        "-c", `unix_socket_directories=${dataDir}`,
        "-c", "fsync=off",
        "-c", "synchronous_commit=off",
        "-c", "full_page_writes=off",
      ],
      { ...account, stdio: ["ignore", "ignore", "pipe"] },
    );
    let log = "";
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`postgres did not start within ${startLimitMs} ms:\n${log}`));
    }, startLimitMs);
    child.stderr.setEncoding("utf8");
    child.stderr.on("data", (text) => {
      log += text;
      if (log.includes(readyLine)) {
        clearTimeout(timer);
        resolve(child);
      }
    });
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(Object.assign(new Error(`postgres exited with ${code}:\n${log}`), { log }));
    });
  });
}

/** Creates and starts a cluster; resolves to its connection settings and stop(). */
export async function startCluster() {
  const account = serverAccount();
  const root = mkdtempSync(join(tmpdir(), "quill-pg-"));
  const dataDir = join(root, "data");
  const password = randomBytes(18).toString("base64url");
  try {
    const passwordFile = join(root, "password");
    writeFileSync(passwordFile, password, { mode: 0o600 });
    if (account.uid !== undefined) {
      chownSync(root, account.uid, account.gid);
      chownSync(passwordFile, account.uid, account.gid);
    }
    execFileSync(
      join(binDir, "initdb"),
      ["-D", dataDir, "-U", "postgres", "--pwfile", passwordFile, "-A", "scram-sha-256", "-E", "UTF8", "--locale=C", "--no-sync"],
      { ...account, stdio: ["ignore", "ignore", "pipe"] },
    );
    rmSync(passwordFile);

    // A port found free can be taken before the server binds it; another is tried then.
    let server;
    let port;
    for (let attempt = 0; !server; attempt++) {
      port = await freePort();
      try {
        server = await runServer(dataDir, port, account);
      } catch (error) {
        if (attempt >= 4 || !/could not bind|Address already in use/.test(error.log ?? "")) throw error;
      }
    }

    let stopped;
    const stop = () => {
      stopped ??= new Promise((resolve) => {
        const removeFolder = () => {
          rmSync(root, { recursive: true, force: true });
          resolve();
        };
        if (server.exitCode !== null || server.signalCode !== null) return removeFolder();
        server.once("exit", removeFolder);
        // Fast shutdown: open sessions are ended, nothing is kept anyway.
        server.kill("SIGINT");
      });
      return stopped;
    };
    return { host: "127.0.0.1", port, user: "postgres", password, database: "postgres", stop };
  } catch (error) {
    rmSync(root, { recursive: true, force: true });
    throw error;
  }
}
