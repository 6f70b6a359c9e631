// Start-up of the real program against a floor measured in the same run: the same host loading
// an empty page (about:blank) instead of the embedded page. Run inside the headless desktop
// (scripts/desktop-session.sh) with the test build, whose trace prints when a frame of the loaded
// page has been rendered.
//   time: exec to the page's first rendered frame after its load
//   memory: PSS of the program and all its web processes 2 s after that frame
// Runs alternate between page and floor; medians of VORNTEXT_BENCH_RUNS (default 7) each.
import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { BINARY, descendantsOf, endProcess, isAlive } from "../../tests/e2e/lib/program.mjs";
import { record } from "./lib/record.mjs";

const runs = Math.max(5, Number(process.env.VORNTEXT_BENCH_RUNS ?? 7));
const settleMs = 2000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function pssKb(pid) {
  try {
    const match = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

async function once(startUrl) {
  const env = { ...process.env, VORNTEXT_TEST_TRACE: "1" };
  if (startUrl) env.VORNTEXT_TEST_START_URL = startUrl;
  const started = process.hrtime.bigint(); // CLOCK_MONOTONIC, as the program's trace
  const child = spawn(BINARY, [], { env, stdio: ["ignore", "ignore", "pipe"] });
  const pid = child.pid;
  try {
    const frameAt = await new Promise((resolve, reject) => {
      let text = "";
      const timer = setTimeout(() => reject(new Error(`no frame within 30 s:\n${text}`)), 30000);
      child.stderr.on("data", (chunk) => {
        text += chunk;
        const match = /vorntext-trace first-frame (\d+)/.exec(text);
        if (match) {
          clearTimeout(timer);
          resolve(BigInt(match[1]));
        }
      });
      child.on("exit", (code) => reject(new Error(`the program ended with ${code}:\n${text}`)));
    });
    await sleep(settleMs);
    const processes = [pid, ...descendantsOf(pid)];
    const memoryKb = processes.reduce((sum, each) => sum + pssKb(each), 0);
    return { ms: Number(frameAt - started) / 1e6, mb: memoryKb / 1024, hostMb: pssKb(pid) / 1024 };
  } finally {
    const family = [...descendantsOf(pid)];
    await endProcess(pid);
    // Web processes end with their program; make sure none lingers into the next run.
    for (const each of family) await endProcess(each, 3000);
    while (family.some(isAlive)) await sleep(20);
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

await once(); // warm the file cache for both kinds alike
const page = [];
const floor = [];
for (let run = 0; run < runs; run += 1) {
  page.push(await once());
  floor.push(await once("about:blank"));
}

const TARGET_RATIO = 1.15;
const report = (name, unit, pick, digits, limit) => {
  const value = median(page.map(pick));
  const base = median(floor.map(pick));
  console.log(
    `${name}: ${value.toFixed(digits)} ${unit} (ratio ${(value / base).toFixed(2)} to floor ${base.toFixed(digits)} ${unit})`,
  );
  const target = limit ? `<= ${limit}x floor` : "";
  record({ name, value, unit, floor: base, ratio: value / base, limit, target });
};
report("start-up, exec to first rendered frame", "ms", (each) => each.ms, 0, TARGET_RATIO);
report(
  "memory 2 s after load, PSS of program + web processes",
  "MB",
  (each) => each.mb,
  1,
  TARGET_RATIO,
);
// The host's own share, without the web processes that run the page.
report(
  "memory 2 s after load, PSS of the program's own process",
  "MB",
  (each) => each.hostMb,
  1,
  null,
);
