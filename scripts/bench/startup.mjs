// Start-up of the real program as a new user sees it (run inside the headless desktop with the
// test build), against a floor measured in the same run: the same program and page with the web
// engine's accelerated compositing switched off (WEBKIT_DISABLE_COMPOSITING_MODE=1). Every run is
// a first start (storage of its own, so the onboarding shows).
//   first visible page: exec to the first frame of the X window that shows the page, not the bare
//     background: the first repaint (X Damage) whose grab holds at least PAGE_EDGES sharp edges
//     (the settled first-start screen has about 5,500, the bare background none); a page not shown
//     within 12 s counts as 12 s
//   web-process CPU: CPU time of the web processes in the first 12 s
//   memory: PSS of the program and all its children at 12 s
// Runs alternate between program and floor; medians of VORNTEXT_BENCH_RUNS (default 5) each.
import { spawn } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { BINARY, descendantsOf, endProcess, isAlive } from "../../tests/e2e/lib/program.mjs";
import {
  FLOOR_ENV,
  PAGE_ENV,
  cpuSeconds,
  median,
  openPixelClock,
  processName,
  pssKb,
} from "./lib/pixels.mjs";
import { record } from "./lib/record.mjs";

const runs = Math.max(3, Number(process.env.VORNTEXT_BENCH_RUNS ?? 5));
const WINDOW_S = 12;
const PAGE_EDGES = 2500;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const webProcesses = (pid) =>
  descendantsOf(pid).filter((each) => processName(each).startsWith("WebKitWebProces"));

async function once(extraEnv) {
  const storage = await mkdtemp(path.join(tmpdir(), "vorntext-startup-"));
  const env = {
    ...process.env,
    XDG_DATA_HOME: path.join(storage, "data"),
    XDG_CACHE_HOME: path.join(storage, "cache"),
    ...extraEnv,
  };
  const clock = openPixelClock();
  const started = process.hrtime.bigint();
  const child = spawn(BINARY, [], { env, stdio: ["ignore", "ignore", "ignore"] });
  const pid = child.pid;
  clock.send(`pid ${pid}`);
  try {
    await sleep(WINDOW_S * 1000 - Number(process.hrtime.bigint() - started) / 1e6);
    const family = [pid, ...descendantsOf(pid)];
    const memoryKb = family.reduce((sum, each) => sum + pssKb(each), 0);
    const cpu = webProcesses(pid).reduce((sum, each) => sum + cpuSeconds(each), 0);
    const frames = clock.lines.filter((line) => line.t === "frame");
    if (frames.length === 0) throw new Error("the window showed no frame within 12 s");
    const visible = frames.find((frame) => frame.edges >= PAGE_EDGES);
    const mapped = clock.lines.find((line) => line.t === "window");
    return {
      visibleMs: visible ? Number(visible.ns - started) / 1e6 : WINDOW_S * 1000,
      mappedMs: mapped ? Number(mapped.ns - started) / 1e6 : NaN,
      cpuS: cpu,
      mb: memoryKb / 1024,
      frames: frames.length,
    };
  } finally {
    await clock.close();
    const family = [...descendantsOf(pid)];
    await endProcess(pid);
    for (const each of family) await endProcess(each, 3000);
    while (family.some(isAlive)) await sleep(20);
    await rm(storage, { recursive: true, force: true, maxRetries: 5 }).catch(() => {});
  }
}

await once(PAGE_ENV); // warm the file cache for both kinds alike
const page = [];
const floor = [];
for (let run = 0; run < runs; run += 1) {
  page.push(await once(PAGE_ENV));
  floor.push(await once(FLOOR_ENV));
  const [a, b] = [page.at(-1), floor.at(-1)];
  console.log(
    `  run ${run + 1}: page visible ${a.visibleMs.toFixed(0)} ms (floor ${b.visibleMs.toFixed(0)}), ` +
      `window mapped ${a.mappedMs.toFixed(0)} ms (${b.mappedMs.toFixed(0)}), web CPU ${a.cpuS.toFixed(2)} s ` +
      `(${b.cpuS.toFixed(2)}), PSS ${a.mb.toFixed(0)} MB (${b.mb.toFixed(0)}), frames ${a.frames} (${b.frames})`,
  );
}

const report = (name, unit, pick, digits, limit) => {
  const value = median(page.map(pick));
  const base = median(floor.map(pick));
  console.log(
    `${name}: ${value.toFixed(digits)} ${unit} (ratio ${(value / base).toFixed(2)} to floor ${base.toFixed(digits)} ${unit})`,
  );
  record({
    name,
    value,
    unit,
    floor: base,
    ratio: value / base,
    limit,
    target: `<= ${limit}x floor`,
  });
};
report("start-up, exec to first visible page (X pixels)", "ms", (each) => each.visibleMs, 0, 1.3);
report(`start-up, web-process CPU in the first ${WINDOW_S} s`, "s", (each) => each.cpuS, 2, 1.5);
report(`start-up, PSS of program + children at ${WINDOW_S} s`, "MB", (each) => each.mb, 1, 1.3);
