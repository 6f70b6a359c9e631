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
// VORNTEXT_BENCH_SUMMON_MODES (a comma list of back-to-back, idle, busy, large) runs fewer;
// VORNTEXT_BENCH_SUMMON_OTHER=BINARY also presses another build in every round (before and after
// a change, on one machine at one time).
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
    title: "back to back",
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

// The programs pressed in turn: this build, another build to hold it against when
// VORNTEXT_BENCH_SUMMON_OTHER names one (its figures are printed, not recorded), and the floor.
const OTHER = process.env.VORNTEXT_BENCH_SUMMON_OTHER;
function contenders(name, dir) {
  const builds = [{ label: "program", binary: undefined }];
  if (OTHER) builds.push({ label: `other build (${OTHER})`, binary: OTHER });
  return [
    ...builds.map(({ label, binary }, index) => ({
      label,
      presses: [],
      open: (round) =>
        openSummonBench(path.join(dir, `trace-${name}-${round}-${index}.txt`), PAGE_ENV, {
          binary,
        }),
    })),
    { label: "bare program", presses: [], open: () => openSummonFloor(), floor: true },
  ];
}

async function runMode(name, mode, dir) {
  const size = mode.size ? "400 KB" : "10 KB";
  const kinds = contenders(name, dir);
  const [program] = kinds;
  const floorKind = kinds.at(-1);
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
  for (let round = 0; program.presses.length < mode.presses; round += 1) {
    for (const kind of kinds) {
      const bench = await kind.open(round);
      try {
        for (let index = 0; index < WARM_UP; index += 1) await bench.press(-1 - index);
        await loaded(async () => {
          for (let index = 0; index < mode.round && kind.presses.length < mode.presses; index += 1)
            kind.presses.push(
              await bench.press(kind.presses.length, {
                idleMs: mode.idleMs?.() ?? 0,
                size: kind.floor ? undefined : mode.size,
              }),
            );
        });
      } finally {
        await bench.close();
      }
    }
    console.log(
      `  ${size}, ${mode.title}, after ${program.presses.length} presses each: median ` +
        kinds
          .map((kind) => `${kind.label} ${median(kind.presses.map((p) => p.total)).toFixed(1)} ms`)
          .join(", "),
    );
  }
  const bare = floorKind.presses.map((press) => press.total);
  const base = median(bare) + PAUSE_MS;
  const baseP95 = quantile(bare, 0.95) + PAUSE_MS;
  for (const kind of kinds) {
    console.log(
      `  ${size}, ${mode.title}: stages of the ${kind.label}'s presses (median ms after the key)`,
    );
    for (const line of stageLines(kind.presses)) console.log(line);
  }
  for (const kind of kinds.slice(0, -1)) {
    const latencies = kind.presses.map((press) => press.total);
    const middle = median(latencies);
    const p95 = quantile(latencies, 0.95);
    console.log(
      `summon key to the output's pixels, ${size}, ${mode.title}, ${kind.label}, ` +
        `${latencies.length} presses: median ${middle.toFixed(1)} ms, p95 ${p95.toFixed(1)} ms; ` +
        `bare program ${median(bare).toFixed(1)} ms, p95 ${quantile(bare, 0.95).toFixed(1)} ms; ` +
        `ratio to (bare + ${PAUSE_MS} ms) ${(middle / base).toFixed(2)}, p95 ${(p95 / baseP95).toFixed(2)}`,
    );
    if (kind !== program) continue;
    const held = !mode.size;
    record({
      name: `summon key to the output's pixels, ${size}, ${mode.title}, median of ${latencies.length}`,
      value: middle,
      unit: "ms",
      floor: base,
      ratio: middle / base,
      limit: held ? 1.3 : null,
      target: held ? "<= 1.3x (bare program + 50 ms)" : "reported",
    });
    record({
      name: `summon key to the output's pixels, ${size}, ${mode.title}, p95 of ${latencies.length}`,
      value: p95,
      unit: "ms",
      floor: baseP95,
      ratio: p95 / baseP95,
      limit: held ? 1.5 : null,
      target: held ? "<= 1.5x (bare program p95 + 50 ms)" : "reported",
    });
  }
}

requireSummonFloor();
const dir = await mkdtemp(path.join(tmpdir(), "vorntext-summon-bench-"));
try {
  for (const name of chosen) await runMode(name, MODES[name], dir);
} finally {
  await rm(dir, { recursive: true, force: true });
}
