// A small W3C WebDriver client over WebKitWebDriver, which starts the application itself
// under Xvfb with a temporary home. Shared by the window tests and the benchmarks.
import { spawn } from "node:child_process";
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

async function freePort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export const dataFolderName = "com.quillmere.vale";
const fakeTools = fileURLToPath(new URL("../../stand-ins/tools", import.meta.url));
const feedScript = fileURLToPath(new URL("../../stand-ins/update-feed/server.py", import.meta.url));

/**
 * Starts the update feed's stand-in serving the files under `root`; its stop joins `stops`.
 * Answers the feed's https origin and the authority its certificate is signed by.
 */
export async function startUpdateFeed(root, stops) {
  const child = spawn("python3", [feedScript, "--certs", join(root, "certs"), "--root", root], {
    detached: true,
    stdio: ["ignore", "pipe", "inherit"],
  });
  stops.push(() => {
    try {
      process.kill(-child.pid, "SIGTERM");
    } catch {
      // already gone
    }
  });
  const ready = await new Promise((resolve, reject) => {
    let text = "";
    child.stdout.on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolve(JSON.parse(text.slice(0, text.indexOf("\n"))));
    });
    child.on("exit", () => reject(new Error("the update feed ended before it was ready")));
  });
  return { origin: `https://127.0.0.1:${ready.port}`, ca: ready.ca };
}

/**
 * Puts the stand-in `claude` and `codex` into the private tool store of `dataHome` as complete
 * installs (the versions the stand-ins report), checked just now so that no upkeep pass looks
 * for a newer release.
 */
export function placeFakeTools(dataHome) {
  const store = join(dataHome, dataFolderName);
  for (const [folder, version, program, source] of [
    ["claude-code", "2.1.3", "claude", "claude"],
    ["codex", "0.46.0", join("bin", "codex"), "codex"],
  ]) {
    const versionFolder = join(store, folder, version);
    mkdirSync(join(versionFolder, "bin"), { recursive: true });
    copyFileSync(join(fakeTools, source), join(versionFolder, program));
    chmodSync(join(versionFolder, program), 0o755);
    writeFileSync(join(versionFolder, ".installed"), "stand-in\n");
    writeFileSync(join(store, folder, ".checked"), "");
  }
}

// The temporary homes made here are removed when this process ends, as a test may start the
// application again on the home of an earlier run.
const madeHomes = [];
process.once("exit", () => {
  for (const home of madeHomes) {
    try {
      rmSync(home, { recursive: true, force: true });
    } catch {
      // a window still writing to it; the system's temporary folder is cleared in time
    }
  }
});

function madeHome() {
  const home = mkdtempSync(join(tmpdir(), "quill-window-"));
  madeHomes.push(home);
  return home;
}

/**
 * Starts WebKitWebDriver under its own Xvfb display with a fresh HOME and XDG_DATA_HOME, or
 * with the `home` of an earlier run to see what the application kept across a restart.
 * The data folder holds the stand-in AI tools, signed in, unless `tools` is false. Unless the
 * test names its own, the tools' publisher is a closed local port, so nothing is fetched.
 * `prepareHome(home)` may add files first and returns extra environment for the application.
 */
export async function startDriver(
  prepareHome = () => ({}),
  { home = madeHome(), tools = true } = {},
) {
  const dataHome = join(home, "data");
  if (tools) placeFakeTools(dataHome);
  const extraEnv = prepareHome(home) ?? {};
  const port = await freePort();
  const release = extraEnv.QUILL_TEST_RELEASE_BASE ? {} : { QUILL_TEST_RELEASE_BASE: `https://127.0.0.1:${await freePort()}/closed` };
  const driver = spawn(
    "xvfb-run",
    ["-a", "-s", "-screen 0 1400x1000x24", "WebKitWebDriver", `--port=${port}`, "--host=127.0.0.1"],
    {
      env: { ...process.env, ...release, ...extraEnv, HOME: home, XDG_DATA_HOME: dataHome },
      detached: true,
      stdio: ["ignore", "ignore", "pipe"],
    },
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

// A one-pixel mark in the window's top left corner, outside the page's own body. Its colour
// alternates on every animation frame between transparent and black at an alpha of 1/255 (the
// least a colour keeps: any less rounds to transparent and changes nothing), so each change is a
// repaint, and so a drawn frame, while the pixel under it moves by at most one step.
const paintMarkScript = `
  const mark = document.createElement("div");
  mark.id = "quill-paint-mark";
  mark.style.cssText = "position:fixed;left:0;top:0;width:1px;height:1px;pointer-events:none;z-index:2147483647";
  document.documentElement.append(mark);
  let shown = false;
  const repaint = () => {
    if (!mark.isConnected) return;
    shown = !shown;
    mark.style.background = shown ? "rgba(0, 0, 0, 0.004)" : "transparent";
    requestAnimationFrame(repaint);
  };
  requestAnimationFrame(repaint);`;
const paintMarkRemoval = "document.getElementById('quill-paint-mark')?.remove()";

/** Opens a session on `binary`, which WebKitWebDriver launches with `args`. */
export async function openSession(driver, binary, args = []) {
  const created = await request("POST", `${driver.base}/session`, {
    capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args } } },
  });
  const session = `${driver.base}/session/${created.sessionId}`;
  // Screens load when first opened, so an element a test clicks or types into may still be on
  // its way: looking one up waits for it (absence is checked with scripts, never by lookup).
  await request("POST", `${session}/timeouts`, { implicit: 30_000 });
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
    /** Types `text` into the element; "\uE007" is the Enter key. */
    type: async (selector, text) => {
      const element = await request("POST", `${session}/element`, { using: "css selector", value: selector });
      const [id] = Object.values(element);
      return request("POST", `${session}/element/${id}/value`, { text });
    },
    /**
     * The window's picture. The engine takes it from the next frame the view draws, and a view
     * painted on the CPU draws one only when something on the page changed: a still page would
     * never give it one. The paint mark keeps changing until the picture is back.
     */
    screenshot: async () => {
      await request("POST", `${session}/execute/sync`, { script: paintMarkScript, args: [] });
      try {
        return Buffer.from(await request("GET", `${session}/screenshot`), "base64");
      } finally {
        await request("POST", `${session}/execute/sync`, { script: paintMarkRemoval, args: [] }).catch(() => {});
      }
    },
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
