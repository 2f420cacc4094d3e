// Start-up of the shipped build, which no WebDriver can drive: it and the bare window are launched
// under an Xvfb of their own that keeps its screen in a file, and timed from launch to the first
// pixels of the page on that screen, the same mark for both. Every outside request of either goes
// to a closed local port.
import { spawn } from "node:child_process";
import { closeSync, mkdtempSync, openSync, readSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { placeFakeTools } from "../tests/window/webdriver.mjs";

const launches = 9;
const width = 1400;
const height = 1000;
const offline = "http://127.0.0.1:9";

async function startScreen(folder) {
  const server = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", `${width}x${height}x24`, "-fbdir", folder, "-wr", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "ignore", "pipe"],
  });
  const display = await new Promise((resolve, reject) => {
    let text = "";
    server.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolve(`:${text.trim()}`);
    });
    server.on("exit", () => reject(new Error("Xvfb ended before it opened a display")));
  });
  return { display, stop: () => server.kill() };
}

// The screen file is an XWD picture: a header, a colour map, then rows of 32-bit pixels. The page has
// drawn once a few pixels of the window are neither the white of the empty screen and view nor the
// grey of the window before the view draws.
function screenReader(folder) {
  const file = join(folder, "Xvfb_screen0");
  const buffer = Buffer.alloc(64 * 1024 * 1024);
  const blank = new Set([0xffffff, 0xf6f5f4]);
  return () => {
    const handle = openSync(file, "r");
    const length = readSync(handle, buffer, 0, buffer.length, 0);
    closeSync(handle);
    const start = buffer.readUInt32BE(0) + buffer.readUInt32BE(76) * 12;
    const rowBytes = buffer.readUInt32BE(48);
    let drawn = 0;
    for (let y = 0; y < height; y += 2) {
      for (let x = 0; x < width; x += 2) {
        const at = start + y * rowBytes + x * 4;
        if (at + 4 > length) return false;
        if (!blank.has(buffer.readUInt32LE(at) & 0xffffff) && (drawn += 1) >= 8) return true;
      }
    }
    return false;
  };
}

async function timeToPixels(command, args, environment, drawn) {
  const started = performance.now();
  const child = spawn(command, args, { env: environment, detached: true, stdio: "ignore" });
  try {
    for (;;) {
      if (drawn()) return performance.now() - started;
      if (child.exitCode !== null) throw new Error(`${command} ended before it drew`);
      if (performance.now() - started > 30_000) throw new Error(`${command} drew nothing in 30 s`);
      await new Promise((resolve) => setTimeout(resolve, 2));
    }
  } finally {
    try {
      process.kill(-child.pid, "SIGKILL");
    } catch {
      // already gone
    }
    await new Promise((resolve) => setTimeout(resolve, 500));
  }
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

/** Answers the shipped build's start-up row for the summary table. */
export async function shippedStartUpMeasures(shippedBinary, bareBinary) {
  const folder = mkdtempSync(join(tmpdir(), "quill-startup-"));
  const screen = await startScreen(folder);
  try {
    const home = join(folder, "home");
    placeFakeTools(join(home, "data"));
    const environment = {
      ...process.env,
      DISPLAY: screen.display,
      HOME: home,
      XDG_DATA_HOME: join(home, "data"),
      http_proxy: offline,
      https_proxy: offline,
      HTTPS_PROXY: offline,
      all_proxy: offline,
      no_proxy: "",
    };
    const drawn = screenReader(folder);
    const times = { shipped: [], bare: [] };
    // The first window on a screen starts the session bus and the accessibility bus the later ones
    // find, so one untimed launch of each comes first; then launches alternate, so a busier spell
    // of the machine weighs on both alike.
    await timeToPixels(bareBinary, [], environment, drawn);
    await timeToPixels(shippedBinary, [], environment, drawn);
    for (let launch = 0; launch < launches; launch += 1) {
      times.shipped.push(await timeToPixels(shippedBinary, [], environment, drawn));
      times.bare.push(await timeToPixels(bareBinary, [], environment, drawn));
    }
    const shipped = median(times.shipped);
    const bare = median(times.bare);
    console.log(`shipped build: start-up to its first pixels ${shipped.toFixed(1)} ms, bare ${bare.toFixed(1)} ms (median of ${launches})`);
    return [{ measure: "start-up, shipped build ÷ bare (first pixels)", result: `${(shipped / bare).toFixed(2)}×`, target: "≤ 1.15×", met: shipped <= 1.15 * bare }];
  } finally {
    screen.stop();
    rmSync(folder, { recursive: true, force: true });
  }
}
