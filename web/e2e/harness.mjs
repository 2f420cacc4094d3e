// Shared set-up of the browser tests: serves the built page from web/dist on 127.0.0.1
// and drives Debian's Chromium through playwright-core. Nothing downloads a browser.
import { before, after } from "node:test";
import { createServer } from "node:http";
import { readFile, mkdir } from "node:fs/promises";
import { extname, join, normalize } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const webRoot = fileURLToPath(new URL("..", import.meta.url));
const distRoot = join(webRoot, "dist");
const screenshotDir = join(webRoot, "e2e", "out");

const contentTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".webp": "image/webp",
  ".woff": "font/woff",
  ".woff2": "font/woff2",
  ".ttf": "font/ttf",
};

/** Starts a static server of the built page (or of another build folder); resolves with its origin and a close function. */
async function serveDist(root = distRoot) {
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname));
    const file = join(root, path === "/" ? "index.html" : path);
    if (!file.startsWith(root)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, { "content-type": contentTypes[extname(file)] ?? "application/octet-stream" });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  return { origin: `http://127.0.0.1:${port}`, close: () => new Promise((resolve) => server.close(resolve)) };
}

/** Launches headless Chromium (a fresh profile each time) with the flags this closed network needs. */
async function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? "/usr/bin/chromium",
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

/**
 * Opens the built page with window test hooks installed before any page script runs.
 * `hooks` is a function evaluated in the page (it may set window.__quill*Mock values).
 * Requests to any origin other than the local server (and the local stand-ins named in
 * `allowOrigins`) fail, so a test sees outside requests.
 */
async function openPage(
  browser,
  origin,
  { hooks, hookArg, allowOrigins = [], viewport = { width: 1200, height: 800 } } = {},
) {
  const context = await browser.newContext({ viewport });
  const outsideRequests = [];
  const allowed = [origin, ...allowOrigins];
  await context.route("**/*", (route) => {
    const url = route.request().url();
    if (allowed.some((prefix) => url.startsWith(`${prefix}/`)) || url.startsWith("data:") || url.startsWith("blob:")) {
      return route.continue();
    }
    outsideRequests.push(url);
    return route.abort();
  });
  if (hooks) await context.addInitScript(hooks, hookArg);
  const page = await context.newPage();
  const pageErrors = [];
  page.on("pageerror", (error) => pageErrors.push(error));
  await page.goto(`${origin}/index.html`);
  return { page, context, outsideRequests, pageErrors };
}

/**
 * Serves a page and launches the browser before a test file's tests, and closes both after them.
 * `showcase` names a page folder under e2e/ that is built first into e2e/out, so it never ships
 * with the product build; without it the product build in web/dist is served.
 */
export function browserSession({ showcase } = {}) {
  let server;
  let browser;
  before(async () => {
    let root = distRoot;
    if (showcase) {
      root = join(screenshotDir, showcase);
      const { build } = await import("vite");
      await build({
        configFile: join(webRoot, "vite.config.ts"),
        root: join(webRoot, "e2e", showcase),
        logLevel: "warn",
        build: { outDir: root, emptyOutDir: true },
      });
    }
    server = await serveDist(root);
    browser = await launchBrowser();
  });
  after(async () => {
    await browser?.close();
    await server?.close();
  });
  return {
    get origin() {
      return server.origin;
    },
    open: (options) => openPage(browser, server.origin, options),
  };
}

/**
 * A page hook that makes the page the desktop application: the shell's commands are answered from
 * maps inside the page as the shell answers them (files, question pools, the backup export into
 * Downloads), and outside links are collected in `__quillOpened` instead of opened.
 */
export function desktopMachine(initialFiles = {}) {
  const files = new Map(Object.entries(initialFiles));
  const pools = new Map();
  const downloads = new Map();
  Object.assign(window, {
    __quillFiles: files,
    __quillPools: pools,
    __quillDownloads: downloads,
    __quillOpened: [],
    // The maker's web service has no notices; a test with the web-service stand-in removes this.
    __quillAnnouncementsMock: async () => [],
    // Claude Code installed and signed in, so the start-up opens the application; a test puts
    // its own tools in place after the page has loaded.
    __quillClaudeBackendMock: {
      present: async () => true,
      installedVersion: async () => "2.1.3",
      installing: async () => false,
      install: async () => true,
      status: async () => ({ loggedIn: true, email: null }),
      login: async () => ({ loggedIn: true, email: null }),
      logout: async () => ({ loggedIn: false, email: null }),
      run: async () => ({ text: "", sessionId: null }),
    },
  });
  window.open = (url) => {
    window.__quillOpened.push(String(url));
    return null;
  };
  window.__quillBridgeMock = async (command, args) => {
    switch (command) {
      case "quill_fs_exists":
        return files.has(args.path);
      case "quill_fs_read_text":
        if (!files.has(args.path)) throw `read failed for ${args.path}: No such file or directory (os error 2)`;
        return files.get(args.path);
      case "quill_fs_write_text":
        files.set(args.path, args.content);
        return null;
      case "quill_fs_append_text":
        files.set(args.path, (files.get(args.path) ?? "") + args.content);
        return null;
      case "quill_fs_list_dir": {
        const prefix = `${args.path}/`;
        const names = [...files.keys()]
          .filter((name) => name.startsWith(prefix))
          .map((name) => name.slice(prefix.length).split("/")[0]);
        return [...new Set(names)];
      }
      case "quill_pool_load":
        return JSON.stringify(
          pools.get(args.part) ?? { examId: args.examId, part: args.part, questions: [], usedIds: [] },
        );
      case "quill_pool_save": {
        const pool = JSON.parse(args.poolJson);
        pools.set(pool.part, pool);
        return null;
      }
      case "quill_backup_export":
        downloads.set(args.fileName, args.content);
        return `/home/learner/Downloads/${args.fileName}`;
      default:
        throw `unknown command: ${command}`;
    }
  };
}

/** The study record's day files holding these events, each file one JSON line an event. */
export function auditFiles(events) {
  const files = {};
  for (const event of events) {
    const path = `.quill/audit/${event.ts.slice(0, 10)}.jsonl`;
    files[path] = (files[path] ?? "") + JSON.stringify(event) + "\n";
  }
  return files;
}

// Runs in the page: Claude Code present and signed in; every turn is kept in window.__quillPrompts
// and answered by `reply(request, onProgress, arg)`.
function signedInClaude(reply, arg) {
  window.__quillPrompts = [];
  window.__quillClaudeBackendMock = {
    present: async () => true,
    installedVersion: async () => "2.1.0",
    installing: async () => false,
    install: async () => true,
    status: async () => ({ loggedIn: true, email: "ann@example.com" }),
    login: async () => ({ loggedIn: true, email: "ann@example.com" }),
    logout: async () => ({ loggedIn: false, email: null }),
    run: async (request, onProgress) => {
      window.__quillPrompts.push(request);
      return reply(request, onProgress, arg);
    },
  };
}

/** Puts a signed-in Claude Code into the open page; `reply` runs in the page and answers each turn. */
export const installClaude = (page, reply, arg = null) =>
  page.evaluate(`(${signedInClaude})(${reply}, ${JSON.stringify(arg)})`);

/** Answer choices keyed A, B, C, D in order. */
export const choices = (texts) => texts.map((text, index) => ({ key: "ABCD"[index], text }));

export async function saveScreenshot(page, name) {
  await mkdir(screenshotDir, { recursive: true });
  const path = join(screenshotDir, `${name}.png`);
  await page.screenshot({ path, fullPage: false });
  return path;
}

function freePort() {
  return new Promise((resolve) => {
    const probe = createServer().listen(0, "127.0.0.1", () => {
      const { port } = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

/**
 * The loopback side of the redirect as the shell's listener gives it: one GET of /auth/callback on
 * 127.0.0.1, answered with a small page; resolves with the request target, rejects when cancelled.
 */
function loopbackListener() {
  let server;
  let reject;
  return {
    wait: (port) =>
      new Promise((resolve, fail) => {
        reject = fail;
        server = createServer((request, response) => {
          if (request.method !== "GET" || !request.url.startsWith("/auth/callback")) {
            response.writeHead(404).end();
            return;
          }
          response.writeHead(200, { "Content-Type": "text/html; charset=utf-8" }).end("<p>done</p>");
          server.close();
          resolve(request.url);
        });
        server.once("error", (error) => fail(String(error)));
        server.listen(port, "127.0.0.1");
      }),
    cancel: () => {
      server?.close();
      reject?.("サインインをキャンセルしました");
    },
  };
}

// Runs in the page before its scripts: the service settings, and the listener and the system
// opener handed to the test through exposed functions.
function signInHooks(settings, announcementsFromService) {
  window.__quillServiceSettings = settings;
  // The announcements then come from the web-service stand-in, not the desktop machine's empty list.
  if (announcementsFromService) delete window.__quillAnnouncementsMock;
  const machine = window.__quillBridgeMock;
  window.__quillBridgeMock = async (command, args) => {
    if (command === "quill_oauth_wait_callback") return window.__quillOauthWait(args.port);
    if (command === "quill_oauth_cancel") return window.__quillOauthCancel();
    return machine(command, args);
  };
  window.open = (url) => {
    void window.__quillOpenInBrowser(String(url));
    return null;
  };
}

/**
 * Google sign-in against the local stand-ins for one test file: the cloud backend and the web service
 * run from before its first test to after its last. `open` opens the desktop page (with `files`) on
 * the stand-ins, with the shell's loopback listener and a system opener that opens each address in a
 * new tab whose page lands in `providerPages`; `announcementsFromService` lets the web service answer
 * the bell. `atProvider` signs in on the provider's page once it is open and returns that tab.
 */
export function signInStandIns(session) {
  const standIns = { backend: null, service: null };
  before(async () => {
    const { startCloudBackend } = await import("../../stand-ins/cloud-backend/server.mjs");
    const { startWebService } = await import("../../stand-ins/web-service/server.mjs");
    standIns.backend = await startCloudBackend();
    standIns.service = await startWebService({ cloudBackend: standIns.backend });
    standIns.backend.allowOrigin(session.origin);
    standIns.service.allowOrigin(session.origin);
  });
  after(async () => {
    await standIns.service?.stop();
    await standIns.backend?.stop();
  });

  async function open({ files = {}, announcementsFromService = false } = {}) {
    const { backend, service } = standIns;
    const signInPort = await freePort();
    const settings = {
      cloudBackendUrl: backend.url,
      cloudBackendKey: backend.publishableKey,
      webServiceOrigin: service.url,
      signInPort,
    };
    const opened = await session.open({
      hooks: `(${desktopMachine})(${JSON.stringify(files)}); (${signInHooks})(${JSON.stringify(settings)}, ${announcementsFromService});`,
      allowOrigins: [backend.url, service.url, `http://127.0.0.1:${signInPort}`],
    });
    const listener = loopbackListener();
    const providerPages = [];
    await opened.page.exposeFunction("__quillOauthWait", listener.wait);
    await opened.page.exposeFunction("__quillOauthCancel", listener.cancel);
    await opened.page.exposeFunction("__quillOpenInBrowser", async (url) => {
      const tab = await opened.context.newPage();
      await tab.goto(url);
      providerPages.push(tab);
    });
    return { ...opened, providerPages, signInPort };
  }

  return {
    get backend() {
      return standIns.backend;
    },
    get service() {
      return standIns.service;
    },
    open,
    providerPage,
    async atProvider(providerPages, { email, name }) {
      const provider = await providerPage(providerPages);
      await provider.getByTestId("provider-email").fill(email);
      await provider.getByTestId("provider-name").fill(name);
      await provider.getByTestId("provider-allow").click();
      await provider.getByText("done").waitFor();
      return provider;
    },
  };
}

/** The provider's page, once the system opener has opened the sign-in address. */
async function providerPage(providerPages) {
  for (let waited = 0; providerPages.length === 0; waited += 20) {
    if (waited >= 60_000) throw new Error("the sign-in address was never opened");
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
  return providerPages[0];
}
