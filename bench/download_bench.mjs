// A 100 MB tool package fetched through the application's verified download from the release
// stand-in on 127.0.0.1, beside `curl -s -o FILE URL && sha256sum FILE` of the same bytes in the
// same run. The ratio is what hashing while streaming and the https-only client cost.
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

const rounds = 5;
const megabytes = 100;
const server = fileURLToPath(new URL("../stand-ins/release-server/server.py", import.meta.url));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function startServer(folder) {
  const child = spawn("python3", [server, "--certs", join(folder, "certs"), "--exit-with-stdin"], { stdio: ["pipe", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    child.once("error", reject);
    createInterface({ input: child.stdout }).once("line", (line) => resolve({ child, ...JSON.parse(line) }));
  });
}

/** Answers rows for the summary table. */
export async function downloadMeasures(downloadBinary) {
  const folder = mkdtempSync(join(tmpdir(), "quill-download-bench-"));
  const { child, port, ca } = await startServer(folder);
  try {
    const url = `https://127.0.0.1:${port}/big/${megabytes}`;
    const file = join(folder, "package");
    const digest = execFileSync("curl", ["-s", "--cacert", ca, `${url}.sha256`]).toString().trim();
    const curlTimes = [];
    const ownTimes = [];
    // In turn, so that a busy spell of the machine weighs on both alike.
    for (let i = 0; i < rounds; i += 1) {
      const started = performance.now();
      execFileSync("sh", ["-c", 'curl -s --cacert "$1" -o "$2" "$3" && sha256sum "$2" >/dev/null', "sh", ca, file, url]);
      curlTimes.push(performance.now() - started);
      rmSync(file, { force: true });
      ownTimes.push(Number(execFileSync(downloadBinary, ["1", url, file, digest, ca]).toString().trim()));
      rmSync(file, { force: true });
    }
    const own = median(ownTimes);
    const bare = median(curlTimes);
    console.log(`Verified download of ${megabytes} MB from 127.0.0.1 (medians of ${rounds})`);
    console.log(`  through the application's download ${own.toFixed(1)} ms`);
    console.log(`  curl then sha256sum ${bare.toFixed(1)} ms`);
    return [{ measure: "verified download ÷ curl and sha256sum", result: `${(own / bare).toFixed(2)}×`, target: "≤ 1.1×", met: own <= 1.1 * bare }];
  } finally {
    child.stdin.end();
    child.kill();
    rmSync(folder, { recursive: true, force: true });
  }
}
