// The CPU time a program's WebKit web processes have used, read from /proc: the page's own work
// (script, style, layout, paint) runs there, not in the program, so a wall time alone cannot tell
// a page that works harder from one that waits on the core. Linux only.
import { spawnSync } from "node:child_process";
import fs from "node:fs";

// utime and stime are counted in clock ticks.
const TICK_MS = (() => {
  const hz = Number(spawnSync("getconf", ["CLK_TCK"], { encoding: "utf8" }).stdout);
  return 1000 / (Number.isFinite(hz) && hz > 0 ? hz : 100);
})();

// /proc/PID/stat: "pid (comm) state ppid … utime stime …"; the name may hold spaces and
// parentheses, so the fields are counted from the last ")".
function readStat(pid, file = `/proc/${pid}/stat`) {
  let text;
  try {
    text = fs.readFileSync(file, "utf8");
  } catch {
    return null; // gone, or never was
  }
  const close = text.lastIndexOf(")");
  const name = text.slice(text.indexOf("(") + 1, close);
  const fields = text.slice(close + 2).split(" ");
  // fields[0] is field 3 (state): ppid is field 4, utime 14, stime 15, and the children it has
  // waited for, cutime 16 and cstime 17.
  return {
    pid,
    name,
    ppid: Number(fields[1]),
    ticks: Number(fields[11]) + Number(fields[12]),
    childTicks: Number(fields[13]) + Number(fields[14]),
  };
}

/**
 * The pids of the web processes under `pid` (children, or further down should a sandbox stand
 * between). The kernel cuts a process's name to 15 characters: "WebKitWebProces".
 */
export function webProcessesOf(pid) {
  return descendantsOf(pid).filter((proc) => proc.name.startsWith("WebKitWebProces")).map((proc) => proc.pid);
}

// Every process under `pid`, read from /proc.
function descendantsOf(pid) {
  const all = fs.readdirSync("/proc").filter((entry) => /^\d+$/.test(entry)).map((entry) => readStat(Number(entry))).filter(Boolean);
  const children = new Map();
  for (const proc of all) {
    if (!children.has(proc.ppid)) children.set(proc.ppid, []);
    children.get(proc.ppid).push(proc);
  }
  const found = [];
  const queue = [...(children.get(pid) ?? [])];
  while (queue.length > 0) {
    const proc = queue.shift();
    found.push(proc);
    queue.push(...(children.get(proc.pid) ?? []));
  }
  return found;
}

/**
 * The user and system CPU time of those processes together, in milliseconds (to a clock tick):
 * `all` of their threads, and `main`, their main threads alone (where a page's script, style and
 * layout run; painting and decoding have threads of their own).
 */
export function cpuMs(pids) {
  let all = 0;
  let main = 0;
  for (const pid of pids) {
    const stat = readStat(pid);
    const mainThread = readStat(pid, `/proc/${pid}/task/${pid}/stat`);
    if (stat === null || mainThread === null) throw new Error(`the process ${pid} is gone`);
    all += stat.ticks;
    main += mainThread.ticks;
  }
  return { all: all * TICK_MS, main: main * TICK_MS };
}

// The machine's busy and total jiffies so far, over all cores (/proc/stat's first line).
function machineTicks() {
  const fields = fs.readFileSync("/proc/stat", "utf8").split("\n")[0].trim().split(/\s+/).slice(1).map(Number);
  const [user, nice, system, idle, iowait, irq, softirq, steal] = fields;
  const busy = user + nice + system + irq + softirq + steal;
  return { busy, total: busy + idle + iowait };
}

/** How many cores' worth the whole machine kept busy over the next `ms` milliseconds. */
export async function machineBusyCores(ms = 1000) {
  const before = machineTicks();
  const began = performance.now();
  await new Promise((resolve) => setTimeout(resolve, ms));
  const after = machineTicks();
  const seconds = (performance.now() - began) / 1000;
  return (after.busy - before.busy) * (TICK_MS / 1000) / seconds;
}

// This process and everything under it (the display, the driver, the program and its web
// processes, xdotool once waited for), in ticks.
function ownTicks() {
  const self = readStat(process.pid);
  return [self, ...descendantsOf(process.pid)].reduce((sum, proc) => sum + proc.ticks + proc.childTicks, 0);
}

/**
 * Starts watching what the rest of the machine does: the answer's `stop()` says how many cores'
 * worth everything but this process and its children kept busy since (a test suite or a build
 * next door shows here, and the figures of that stretch are not the page's alone). A child that
 * ended unwaited-for in between counts as the rest's, so the figure errs high, never low.
 */
export function watchTheRest() {
  const machineBefore = machineTicks().busy;
  const ownBefore = ownTicks();
  const began = performance.now();
  return {
    stop() {
      const machine = machineTicks().busy - machineBefore;
      const own = ownTicks() - ownBefore;
      const seconds = (performance.now() - began) / 1000;
      return Math.max(0, ((machine - own) * TICK_MS) / 1000 / seconds);
    },
  };
}
