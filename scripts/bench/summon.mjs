// Summon latency of the real program as a person sees it (run inside the headless desktop with
// the test build): from Ctrl+Space sent to the X server to the first repaint of the window that
// shows the output of the clipboard's new text with the active local tool (Title Case), the page's
// 50 ms pause included (see lib/summon.mjs). The floor is a bare GTK program doing the same job
// with nothing else (lib/summon-floor.mjs) plus that pause: program and floor take turns in rounds,
// every press from a hidden window, timed by the same pixel clock. Median and p95, four ways:
//   back to back   VORNTEXT_BENCH_SUMMON_PRESSES presses each (default 50), rounds of 10
//   after idle     VORNTEXT_BENCH_SUMMON_IDLE_PRESSES each (default 6), rounds of 3, each press
//                  after the window was hidden 35-60 s, as a person summons after a while
//   busy           VORNTEXT_BENCH_SUMMON_BUSY_PRESSES each (default 20), rounds of 10, with every
//                  core kept busy by a load generator that the benchmark starts and ends
//   400 KB         VORNTEXT_BENCH_SUMMON_LARGE_PRESSES presses of a 400 KB text (default 6),
//                  rounds of 3, held against the 10 KB floor of the same rounds
// VORNTEXT_BENCH_SUMMON_MODES (a comma list of back-to-back, idle, busy, large) runs fewer.
// The stages of each press are printed as medians on one clock: the key sent, the host's press,
// the page's commands and their answers, the editors' new values, the frame.
import { spawn } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { cpus, tmpdir } from "node:os";
import path from "node:path";
import { median, openSummonBench, quantile } from "./lib/summon.mjs";
import { openSummonFloor, requireSummonFloor } from "./lib/summon-floor.mjs";
import { PAGE_ENV } from "./lib/pixels.mjs";
import { record } from "./lib/record.mjs";
import { endProcess } from "../../tests/e2e/lib/program.mjs";

const PAUSE_MS = 50;
const WARM_UP = 2;
const count = (name, fallback) => Math.max(1, Number(process.env[name] ?? fallback));
const MODES = {
  "back-to-back": {
    title: "back to back",
    presses: count("VORNTEXT_BENCH_SUMMON_PRESSES", 50),
    round: 10,
  },
  idle: {
    title: "after 35-60 s hidden",
    presses: count("VORNTEXT_BENCH_SUMMON_IDLE_PRESSES", 6),
    round: 3,
    idleMs: () => 35000 + Math.random() * 25000,
  },
  busy: {
    title: "all cores busy",
    presses: count("VORNTEXT_BENCH_SUMMON_BUSY_PRESSES", 20),
    round: 10,
    busy: true,
  },
  large: {
    title: "400 KB",
    presses: count("VORNTEXT_BENCH_SUMMON_LARGE_PRESSES", 6),
    round: 3,
    size: 400 * 1024,
  },
};
const chosen = (process.env.VORNTEXT_BENCH_SUMMON_MODES ?? Object.keys(MODES).join(","))
  .split(",")
  .map((name) => name.trim())
  .filter(Boolean);
for (const name of chosen) if (!MODES[name]) throw new Error(`no summon mode ${name}`);

// One busy loop per core, each its own process, ended by its PID.
function startLoad() {
  const pids = cpus().map(
    () => spawn(process.execPath, ["-e", "for (;;) {}"], { stdio: "ignore" }).pid,
  );
  return { stop: () => Promise.all(pids.map((pid) => endProcess(pid))) };
}

// The median time of each mark after the key was sent, in the order of the marks, and each
// stage's median (from the mark before).
function stageLines(presses) {
  const names = Object.keys(presses[0].marks);
  const rows = [];
  let previous = "key sent";
  for (const name of [...names, "frame on the X window"]) {
    const since = [];
    const step = [];
    for (const press of presses) {
      const marks = {
        "key sent": press.keyNs,
        ...press.marks,
        "frame on the X window": press.frameNs,
      };
      if (marks[name] === undefined) continue;
      since.push(Number(marks[name] - press.keyNs) / 1e6);
      if (marks[previous] !== undefined) step.push(Number(marks[name] - marks[previous]) / 1e6);
    }
    if (since.length === 0) continue;
    rows.push(
      `    ${name.padEnd(22)} ${median(since).toFixed(1).padStart(7)} ms` +
        (step.length ? `  (+${median(step).toFixed(1)} after ${previous})` : ""),
    );
    previous = name;
  }
  return rows;
}

async function runMode(name, mode, dir) {
  const program = [];
  const floor = [];
  let round = 0;
  // The load runs while the presses are made, not while a program starts and settles (a start
  // under it outlasts WebDriver's time limits).
  const loaded = async (presses) => {
    const load = mode.busy ? startLoad() : null;
    try {
      await presses();
    } finally {
      await load?.stop();
    }
  };
  while (program.length < mode.presses) {
    const bench = await openSummonBench(path.join(dir, `trace-${name}-${round}.txt`), PAGE_ENV);
    try {
      for (let index = 0; index < WARM_UP; index += 1) await bench.press(-1 - index);
      await loaded(async () => {
        for (let index = 0; index < mode.round && program.length < mode.presses; index += 1)
          program.push(
            await bench.press(program.length, { idleMs: mode.idleMs?.() ?? 0, size: mode.size }),
          );
      });
    } finally {
      await bench.close();
    }
    const bare = await openSummonFloor();
    try {
      for (let index = 0; index < WARM_UP; index += 1) await bare.press(-1 - index);
      await loaded(async () => {
        for (let index = 0; index < mode.round && floor.length < mode.presses; index += 1)
          floor.push(await bare.press(floor.length, { idleMs: mode.idleMs?.() ?? 0 }));
      });
    } finally {
      await bare.close();
    }
    round += 1;
    console.log(
      `  ${mode.title}, after ${program.length} presses each: median ` +
        `${median(program.map((p) => p.total)).toFixed(1)} ms ` +
        `(bare program ${median(floor.map((p) => p.total)).toFixed(1)} ms)`,
    );
  }
  const latencies = program.map((press) => press.total);
  const bare = floor.map((press) => press.total);
  const base = median(bare) + PAUSE_MS;
  const baseP95 = quantile(bare, 0.95) + PAUSE_MS;
  const middle = median(latencies);
  const p95 = quantile(latencies, 0.95);
  const size = mode.size ? "400 KB" : "10 KB";
  console.log(
    `  ${mode.title}: stages of the program's presses (median ms after the key was sent)`,
  );
  for (const line of stageLines(program)) console.log(line);
  console.log(`  ${mode.title}: stages of the bare program's presses`);
  for (const line of stageLines(floor)) console.log(line);
  console.log(
    `summon key to the output's pixels, ${size}, ${mode.title}, ${program.length} presses: median ` +
      `${middle.toFixed(1)} ms, p95 ${p95.toFixed(1)} ms; bare program ${median(bare).toFixed(1)} ms, ` +
      `p95 ${quantile(bare, 0.95).toFixed(1)} ms; ratio to (bare + ${PAUSE_MS} ms) ` +
      `${(middle / base).toFixed(2)}, p95 ${(p95 / baseP95).toFixed(2)}`,
  );
  const held = !mode.size;
  record({
    name: `summon key to the output's pixels, ${size}, ${mode.title}, median of ${program.length}`,
    value: middle,
    unit: "ms",
    floor: base,
    ratio: middle / base,
    limit: held ? 1.3 : null,
    target: held ? "<= 1.3x (bare program + 50 ms)" : "reported",
  });
  record({
    name: `summon key to the output's pixels, ${size}, ${mode.title}, p95 of ${program.length}`,
    value: p95,
    unit: "ms",
    floor: baseP95,
    ratio: p95 / baseP95,
    limit: held ? 1.5 : null,
    target: held ? "<= 1.5x (bare program p95 + 50 ms)" : "reported",
  });
}

requireSummonFloor();
const dir = await mkdtemp(path.join(tmpdir(), "vorntext-summon-bench-"));
try {
  for (const name of chosen) await runMode(name, MODES[name], dir);
} finally {
  await rm(dir, { recursive: true, force: true });
}
