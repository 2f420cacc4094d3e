// Starts the cloud backend and the web service stand-ins for a person who wants to try
// sign-in and sync against a local build, prints the build settings that point the page
// at them, and runs until interrupted (Ctrl-C removes the temporary database).
//   QUILL_BACKEND_PORT (54321), QUILL_WEB_SERVICE_PORT (8787): the ports to listen on;
//   QUILL_APP_ORIGINS: the page origins allowed to call them, comma-separated
//   (the desktop window's own and the development server's by default).
import { startCloudBackend } from "./cloud-backend/server.mjs";
import { startWebService } from "./web-service/server.mjs";

const origins = (process.env.QUILL_APP_ORIGINS ?? "vale://localhost,http://localhost:5173,http://127.0.0.1:5173")
  .split(",")
  .map((origin) => origin.trim())
  .filter(Boolean);

const backend = await startCloudBackend({
  port: Number(process.env.QUILL_BACKEND_PORT ?? 54321),
  allowedOrigins: origins,
  publishableKey: process.env.QUILL_BACKEND_PUBLISHABLE_KEY,
});
const service = await startWebService({
  port: Number(process.env.QUILL_WEB_SERVICE_PORT ?? 8787),
  allowedOrigins: origins,
  cloudBackend: backend,
});

console.log(`cloud backend  ${backend.url}
web service    ${service.url}

Build the page with these settings to use them:
  VITE_CLOUD_BACKEND_URL=${backend.url}
  VITE_CLOUD_BACKEND_KEY=${backend.publishableKey}
  VITE_WEB_SERVICE_ORIGIN=${service.url}
Sign-in opens a local page that stands in for Google; any address signs in.
Ctrl-C stops both and removes the temporary database.`);

let stopping = false;
async function stop() {
  if (stopping) return;
  stopping = true;
  await service.stop();
  await backend.stop();
  process.exit(0);
}
process.on("SIGINT", stop);
process.on("SIGTERM", stop);
