// What a window weighs: the memory of its processes, read from /proc, and for its web process the
// JavaScript heap, the pictures it decoded and the fonts it holds, so a change can be aimed.
import { readFileSync, readdirSync, readlinkSync, realpathSync } from "node:fs";

// The memory of a window is the proportional set size of its UI process and of every process
// under it (the web and network processes, and any sandbox helper), read from /proc.
function processTable() {
  const table = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
      // The name is in parentheses and may hold spaces; the fields after it are fixed.
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      table.push({ pid: Number(entry), ppid: Number(fields[1]), started: Number(fields[19]) });
    } catch {
      // gone meanwhile
    }
  }
  return table;
}

function descendants(table, root) {
  const found = [root];
  for (let i = 0; i < found.length; i += 1)
    for (const row of table) if (row.ppid === found[i]) found.push(row.pid);
  return found;
}

function newestWindow(table, binary) {
  const target = realpathSync(binary);
  const windows = descendants(table, process.pid)
    .filter((pid) => exeOf(pid) === target)
    .map((pid) => table.find((row) => row.pid === pid))
    .sort((a, b) => b.started - a.started);
  if (windows.length === 0) throw new Error(`no running window of ${binary}`);
  return windows[0].pid;
}

const exeOf = (pid) => {
  try {
    return readlinkSync(`/proc/${pid}/exe`);
  } catch {
    return "";
  }
};

// PSS shares each library page among the processes mapping it, so it moves with whatever else
// runs on the machine (other WebKit windows share the engine's libraries); the private pages,
// which no other process maps, do not, and show a change of the page's own weight more steadily.
function memoryMb(pid) {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    const kb = (field) => Number(new RegExp(`^${field}:\\s+(\\d+) kB`, "m").exec(rollup)[1]);
    return { pss: kb("Pss") / 1024, private: (kb("Private_Clean") + kb("Private_Dirty")) / 1024 };
  } catch {
    return { pss: 0, private: 0 };
  }
}

function processRole(pid) {
  let name;
  try {
    name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "other"; // a short-lived helper that ended meanwhile, weighing nothing now
  }
  if (name.startsWith("WebKitWebProces")) return "web";
  if (name.startsWith("WebKitNetworkPr")) return "network";
  return "other";
}

/** PSS in MB of the newest window started from `binary` under this process, by process role,
 * and the private memory of all its processes. */
export function windowMemory(binary) {
  const table = processTable();
  const ui = newestWindow(table, binary);
  const uiMemory = memoryMb(ui);
  const split = { ui: uiMemory.pss, web: 0, network: 0, other: 0, private: uiMemory.private };
  for (const pid of descendants(table, ui).slice(1)) {
    const memory = memoryMb(pid);
    split[processRole(pid)] += memory.pss;
    split.private += memory.private;
  }
  split.total = split.ui + split.web + split.network + split.other;
  return split;
}


const fontFile = /\.(ttf|otf|ttc|pfb|pcf(\.gz)?)$/i;

/** PSS in MB of the font files the web processes of the newest window of `binary` map: the system's
 * faces the engine draws with before, or instead of, the page's own. */
export function systemFontsMb(binary) {
  const table = processTable();
  let kb = 0;
  for (const pid of descendants(table, newestWindow(table, binary)).slice(1)) {
    if (processRole(pid) !== "web") continue;
    let inFont = false;
    let smaps = "";
    try {
      smaps = readFileSync(`/proc/${pid}/smaps`, "utf8");
    } catch {
      continue;
    }
    for (const line of smaps.split("\n")) {
      const mapping = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/.exec(line);
      if (mapping) inFont = fontFile.test(mapping[1]);
      else if (inFont && line.startsWith("Pss:")) kb += Number(/(\d+)/.exec(line)[1]);
    }
  }
  return kb / 1024;
}
