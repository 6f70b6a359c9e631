// Summon latency of the real program as a person sees it (run inside the headless desktop with
// the test build): from Ctrl+Space sent to the X server to the first repaint of the window that
// shows the output of the clipboard's 10 KB text with the active local tool (Title Case), the
// page's 50 ms pause included (see lib/summon.mjs), against the floor of the same program and page
// with accelerated compositing off (WEBKIT_DISABLE_COMPOSITING_MODE=1). Program and floor take
// turns, VORNTEXT_BENCH_SUMMON_PRESSES presses each (default 50) in rounds of 10, every press from
// a hidden window. Median and p95.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { median, openSummonBench, quantile } from "./lib/summon.mjs";
import { FLOOR_ENV } from "./lib/pixels.mjs";
import { record } from "./lib/record.mjs";

const PRESSES = Math.max(10, Number(process.env.VORNTEXT_BENCH_SUMMON_PRESSES ?? 50));
const ROUND = 10;
const WARM_UP = 2;

const dir = await mkdtemp(path.join(tmpdir(), "vorntext-summon-bench-"));
const kinds = { page: { env: {}, presses: [] }, floor: { env: FLOOR_ENV, presses: [] } };
let round = 0;
try {
  while (kinds.page.presses.length < PRESSES) {
    for (const kind of Object.values(kinds)) {
      const bench = await openSummonBench(path.join(dir, `trace-${round}.txt`), kind.env);
      round += 1;
      try {
        for (let index = 0; index < WARM_UP; index += 1) await bench.press(-1 - index);
        for (let index = 0; index < ROUND && kind.presses.length < PRESSES; index += 1)
          kind.presses.push(await bench.press(kind.presses.length));
      } finally {
        await bench.close();
      }
    }
    console.log(
      `  after ${kinds.page.presses.length} presses each: median ${median(kinds.page.presses.map((p) => p.total)).toFixed(1)} ms ` +
        `(floor ${median(kinds.floor.presses.map((p) => p.total)).toFixed(1)} ms)`,
    );
  }
  for (const [name, kind] of Object.entries(kinds)) {
    for (const stage of Object.keys(kind.presses[0].stages)) {
      const times = kind.presses
        .map((press) => press.stages[stage])
        .filter((ms) => !Number.isNaN(ms));
      console.log(`  ${name}, ${stage}: median ${median(times).toFixed(1)} ms`);
    }
  }
  const latencies = kinds.page.presses.map((press) => press.total);
  const floors = kinds.floor.presses.map((press) => press.total);
  const middle = median(latencies);
  const base = median(floors);
  const p95 = quantile(latencies, 0.95);
  console.log(
    `summon key to the output's pixels, 10 KB text, ${PRESSES} presses, median: ${middle.toFixed(1)} ms ` +
      `(ratio ${(middle / base).toFixed(2)} to floor ${base.toFixed(1)} ms)`,
  );
  console.log(
    `summon key to the output's pixels, p95: ${p95.toFixed(1)} ms (floor ${quantile(floors, 0.95).toFixed(1)} ms)`,
  );
  record({
    name: `summon key to the output's pixels, 10 KB, median of ${PRESSES}`,
    value: middle,
    unit: "ms",
    floor: base,
    ratio: middle / base,
    limit: 1.3,
    target: "<= 1.3x floor",
  });
  record({
    name: `summon key to the output's pixels, 10 KB, p95 of ${PRESSES}`,
    value: p95,
    unit: "ms",
    floor: quantile(floors, 0.95),
    ratio: p95 / quantile(floors, 0.95),
  });
} finally {
  await rm(dir, { recursive: true, force: true });
}
