// Start-up of the real program as a new user sees it (run inside the headless desktop with the
// test build), against a floor measured in the same run: a bare GTK + WebKit window showing a
// static page of text (build/vorntext_startup_floor with pages/startup-floor.html), drawn as the
// program draws on this machine. Every run of the program is a first start (storage of its own,
// so the onboarding shows).
//   first frame with text: exec to the first frame of the X window that shows text, not the bare
//     background: the first repaint (X Damage) whose grab holds at least TEXT_EDGES sharp edges
//     (the program's settled first-start screen has about 5,500, the floor's page about as many,
//     a bare background none); a window with no such frame within the 8 s counts as 8 s
//   web-process CPU: CPU time of the web processes in the first 8 s
//   memory: PSS of the program (or the floor) and all its children at 8 s
// Runs alternate between program and floor; medians of VORNTEXT_BENCH_RUNS (default 5) each. The
// machine's load average is printed before and after: other work on it moves every figure.
import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { BINARY, ROOT, descendantsOf, endProcess, isAlive } from "../../tests/e2e/lib/program.mjs";
import { PAGE_ENV, cpuSeconds, median, openPixelClock, processName, pssKb } from "./lib/pixels.mjs";
import { record } from "./lib/record.mjs";

const runs = Math.max(3, Number(process.env.VORNTEXT_BENCH_RUNS ?? 5));
const WINDOW_S = 8;
const TEXT_EDGES = 2500;
const FLOOR_BINARY = path.join(ROOT, "build", "vorntext_startup_floor");
const FLOOR_PAGE = path.join(
  path.dirname(fileURLToPath(import.meta.url)),
  "pages",
  "startup-floor.html",
);

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const load = () => readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ");

const webProcesses = (pid) =>
  descendantsOf(pid).filter((each) => processName(each).startsWith("WebKitWebProces"));

async function once(kind) {
  const storage = await mkdtemp(path.join(tmpdir(), "vorntext-startup-"));
  const env = {
    ...process.env,
    XDG_DATA_HOME: path.join(storage, "data"),
    XDG_CACHE_HOME: path.join(storage, "cache"),
    ...(kind === "program" ? PAGE_ENV : {}),
  };
  const [binary, args] = kind === "program" ? [BINARY, []] : [FLOOR_BINARY, [FLOOR_PAGE]];
  const clock = openPixelClock();
  const started = process.hrtime.bigint();
  const child = spawn(binary, args, { env, stdio: ["ignore", "ignore", "ignore"] });
  const pid = child.pid;
  clock.send(`pid ${pid}`);
  try {
    await sleep(WINDOW_S * 1000 - Number(process.hrtime.bigint() - started) / 1e6);
    const family = [pid, ...descendantsOf(pid)];
    const memoryKb = family.reduce((sum, each) => sum + pssKb(each), 0);
    const cpu = webProcesses(pid).reduce((sum, each) => sum + cpuSeconds(each), 0);
    const frames = clock.lines.filter((line) => line.t === "frame");
    if (frames.length === 0)
      throw new Error(`the ${kind}'s window showed no frame within ${WINDOW_S} s`);
    const text = frames.find((frame) => frame.edges >= TEXT_EDGES);
    const painted = frames.find((frame) => frame.edges > 0);
    const mapped = clock.lines.find((line) => line.t === "window");
    return {
      textMs: text ? Number(text.ns - started) / 1e6 : WINDOW_S * 1000,
      mappedMs: mapped ? Number(mapped.ns - started) / 1e6 : NaN,
      paintedMs: painted ? Number(painted.ns - started) / 1e6 : NaN,
      cpuS: cpu,
      mb: memoryKb / 1024,
      frames: frames.length,
      edges: frames.at(-1).edges,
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

console.log(`  load average before: ${load()}`);
// Warm the file cache for both alike.
await once("program");
await once("floor");
const page = [];
const floor = [];
for (let run = 0; run < runs; run += 1) {
  page.push(await once("program"));
  floor.push(await once("floor"));
  const [a, b] = [page.at(-1), floor.at(-1)];
  console.log(
    `  run ${run + 1}: first frame with text ${a.textMs.toFixed(0)} ms (floor ${b.textMs.toFixed(0)}), ` +
      `window mapped ${a.mappedMs.toFixed(0)} ms (${b.mappedMs.toFixed(0)}), ` +
      `first frame with anything drawn ${a.paintedMs.toFixed(0)} ms (${b.paintedMs.toFixed(0)}), web CPU ${a.cpuS.toFixed(2)} s ` +
      `(${b.cpuS.toFixed(2)}), PSS ${a.mb.toFixed(0)} MB (${b.mb.toFixed(0)}), frames ${a.frames} ` +
      `(${b.frames}), edges at the end ${a.edges} (${b.edges})`,
  );
}
console.log(`  load average after: ${load()}`);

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
report("start-up, exec to first frame with text (X pixels)", "ms", (each) => each.textMs, 0, 1.3);
report(`start-up, web-process CPU in the first ${WINDOW_S} s`, "s", (each) => each.cpuS, 2, 1.5);
report(`start-up, PSS of program + children at ${WINDOW_S} s`, "MB", (each) => each.mb, 1, 1.2);
