// A small W3C WebDriver client over WebKitWebDriver, which starts the application itself
// under Xvfb with a temporary home. Shared by the window tests and the benchmarks.
import { spawn } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";

async function freePort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Starts WebKitWebDriver under its own Xvfb display with a fresh HOME and XDG_DATA_HOME, or
 * with the `home` of an earlier run to see what the application kept across a restart.
 * `prepareHome(home)` may add files first and returns extra environment for the application.
 */
export async function startDriver(prepareHome = () => ({}), { home = mkdtempSync(join(tmpdir(), "quill-window-")) } = {}) {
  const dataHome = join(home, "data");
  const extraEnv = prepareHome(home);
  const port = await freePort();
  const driver = spawn(
    "xvfb-run",
    ["-a", "-s", "-screen 0 1400x1000x24", "WebKitWebDriver", `--port=${port}`, "--host=127.0.0.1"],
    { env: { ...process.env, ...extraEnv, HOME: home, XDG_DATA_HOME: dataHome }, detached: true, stdio: ["ignore", "ignore", "pipe"] },
  );
  let log = "";
  driver.stderr.on("data", (chunk) => (log += chunk));
  const base = `http://127.0.0.1:${port}`;
  for (let attempt = 0; ; attempt += 1) {
    try {
      const status = await fetch(`${base}/status`);
      if (status.ok) break;
    } catch {
      if (attempt > 200 || driver.exitCode !== null) throw new Error(`WebKitWebDriver did not start: ${log}`);
      await pause(50);
    }
  }
  return {
    base,
    home,
    dataHome,
    log: () => log,
    stop: () => {
      try {
        process.kill(-driver.pid, "SIGTERM");
      } catch {
        // already gone
      }
    },
  };
}

async function request(method, url, body) {
  const response = await fetch(url, {
    method,
    headers: { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const reply = await response.json();
  if (!response.ok) throw new Error(`${method} ${url}: ${JSON.stringify(reply.value)}`);
  return reply.value;
}

/** Opens a session on `binary`, which WebKitWebDriver launches with no argument. */
export async function openSession(driver, binary) {
  const created = await request("POST", `${driver.base}/session`, {
    capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args: [] } } },
  });
  const session = `${driver.base}/session/${created.sessionId}`;
  return {
    /** Runs a synchronous script in the page; its return value comes back. */
    execute: (script, args = []) => request("POST", `${session}/execute/sync`, { script, args }),
    /** Runs a script that settles through its last argument, the done callback. */
    executeAsync: (script, args = []) => request("POST", `${session}/execute/async`, { script, args }),
    /** Loads `url` in the window, as far as the application's navigation policy lets it. */
    navigate: (url) => request("POST", `${session}/url`, { url }),
    title: () => request("GET", `${session}/title`),
    url: () => request("GET", `${session}/url`),
    windowRect: () => request("GET", `${session}/window/rect`),
    click: async (selector) => {
      const element = await request("POST", `${session}/element`, { using: "css selector", value: selector });
      const [id] = Object.values(element);
      return request("POST", `${session}/element/${id}/click`, {});
    },
    screenshot: async () => Buffer.from(await request("GET", `${session}/screenshot`), "base64"),
    close: () => request("DELETE", session).catch(() => {}),
  };
}

/** Polls a page condition (a script returning truthy) for at most `attempts` tries. */
export async function waitFor(session, script, attempts = 200) {
  for (let attempt = 0; attempt < attempts; attempt += 1) {
    const value = await session.execute(script).catch(() => null);
    if (value) return value;
    await pause(50);
  }
  throw new Error(`page never satisfied: ${script}`);
}
