// Starts the cloud backend, the web service and the AI tools' publisher stand-ins for a person who
// wants to try the application offline: sign-in, sync, the downloaded banks, and installing the
// fake Claude Code and Codex. Given the test build of the application as its argument, it starts
// that build against all three; either way it prints the build settings that point a page at the
// backend and the web service, and runs until interrupted (Ctrl-C removes the temporary database).
//   QUILL_BACKEND_PORT (54321), QUILL_WEB_SERVICE_PORT (8787): the ports to listen on;
//   QUILL_APP_ORIGINS: the page origins allowed to call them, comma-separated
//   (the desktop window's own and the development server's by default);
//   QUILL_AUDIO_DIR (build/audio): the rendered audio the backend's public storage serves.
import { spawn } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { startCloudBackend } from "./cloud-backend/server.mjs";
import { startWebService } from "./web-service/server.mjs";

const [appBinary] = process.argv.slice(2);

const origins = (process.env.QUILL_APP_ORIGINS ?? "vale://localhost,http://localhost:5173,http://127.0.0.1:5173")
  .split(",")
  .map((origin) => origin.trim())
  .filter(Boolean);

const audioDir = resolve(process.env.QUILL_AUDIO_DIR ?? fileURLToPath(new URL("../build/audio", import.meta.url)));

const backend = await startCloudBackend({
  port: Number(process.env.QUILL_BACKEND_PORT ?? 54321),
  allowedOrigins: origins,
  publishableKey: process.env.QUILL_BACKEND_PUBLISHABLE_KEY,
  audioDir,
});
const service = await startWebService({
  port: Number(process.env.QUILL_WEB_SERVICE_PORT ?? 8787),
  allowedOrigins: origins,
  cloudBackend: backend,
});

/** The publisher stand-in over TLS; answers its base address and the authority to trust. */
function startPublisher() {
  const script = fileURLToPath(new URL("./release-server/server.py", import.meta.url));
  const certs = mkdtempSync(join(tmpdir(), "quill-publisher-"));
  const child = spawn("python3", [script, "--certs", certs], { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    let text = "";
    child.once("exit", (code) => reject(new Error(`the publisher stand-in ended with ${code}`)));
    child.stdout.on("data", (chunk) => {
      text += chunk;
      if (!text.includes("\n")) return;
      const ready = JSON.parse(text.slice(0, text.indexOf("\n")));
      resolve({ child, base: `https://127.0.0.1:${ready.port}/s/ok`, ca: ready.ca });
    });
  });
}
const publisher = await startPublisher();

console.log(`cloud backend  ${backend.url}
web service    ${service.url}
publisher      ${publisher.base}
lesson audio   ${audioDir}

Build the page with these settings to use them:
  VITE_CLOUD_BACKEND_URL=${backend.url}
  VITE_CLOUD_BACKEND_KEY=${backend.publishableKey}
  VITE_WEB_SERVICE_ORIGIN=${service.url}
Sign-in opens a local page that stands in for Google; any address signs in.
Ctrl-C stops them all and removes the temporary database.`);

// The test build reads the publisher's address from its environment and takes the page's
// service settings from a script run before the page's own; run-app.sh gives it a display.
let app = null;
if (appBinary) {
  const settings = { cloudBackendUrl: backend.url, cloudBackendKey: backend.publishableKey, webServiceOrigin: service.url };
  const runApp = fileURLToPath(new URL("../scripts/run-app.sh", import.meta.url));
  app = spawn("bash", [runApp, appBinary], {
    stdio: "inherit",
    env: {
      ...process.env,
      QUILL_TEST_RELEASE_BASE: publisher.base,
      QUILL_TEST_RELEASE_CA: publisher.ca,
      QUILL_TEST_PAGE_SCRIPT: `window.__quillServiceSettings = ${JSON.stringify(settings)};`,
    },
  });
  app.once("exit", () => void stop());
}

let stopping = false;
async function stop() {
  if (stopping) return;
  stopping = true;
  app?.kill();
  publisher.child.kill();
  await service.stop();
  await backend.stop();
  process.exit(0);
}
process.on("SIGINT", stop);
process.on("SIGTERM", stop);
