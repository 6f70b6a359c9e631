// Summon latency of the real program (run inside the headless desktop with the test build): from
// the X key event of Ctrl+Space reaching the host to the output of the clipboard's 10 KB text
// rendered by the page with the active local tool (Title Case), the page's 50 ms pause included.
// Both ends are stamped on the host's clock (see lib/summon.mjs). Median and p95 of
// VORNTEXT_BENCH_SUMMON_PRESSES presses (default 50), each from a hidden window.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { median, openSummonBench, quantile } from "./lib/summon.mjs";
import { record } from "./lib/record.mjs";

const PRESSES = Math.max(5, Number(process.env.VORNTEXT_BENCH_SUMMON_PRESSES ?? 50));
const TARGET_MEDIAN_MS = 120;
const WARM_UP = 3;

const dir = await mkdtemp(path.join(tmpdir(), "vorntext-summon-bench-"));
const bench = await openSummonBench(path.join(dir, "trace.txt"));
try {
  for (let index = 0; index < WARM_UP; index += 1) await bench.press(-1 - index);
  const presses = [];
  for (let index = 0; index < PRESSES; index += 1) presses.push(await bench.press(index));
  const latencies = presses.map((press) => press.total);
  const middle = median(latencies);
  for (const stage of Object.keys(presses[0].stages)) {
    const times = presses.map((press) => press.stages[stage]).filter((ms) => !Number.isNaN(ms));
    console.log(`  ${stage}: median ${median(times).toFixed(1)} ms`);
  }
  const p95 = quantile(latencies, 0.95);
  console.log(
    `summon to rendered output, 10 KB text, ${PRESSES} presses, median: ${middle.toFixed(1)} ms ` +
      `(ratio ${(middle / TARGET_MEDIAN_MS).toFixed(2)} to target ${TARGET_MEDIAN_MS} ms)`,
  );
  console.log(`summon to rendered output, p95: ${p95.toFixed(1)} ms`);
  record({
    name: `summon to rendered output, 10 KB, median of ${PRESSES}`,
    value: middle,
    unit: "ms",
    ratio: middle / TARGET_MEDIAN_MS,
    limit: 1,
    target: `<= ${TARGET_MEDIAN_MS} ms`,
  });
  record({ name: `summon to rendered output, 10 KB, p95 of ${PRESSES}`, value: p95, unit: "ms" });
} finally {
  await bench.close();
  await rm(dir, { recursive: true, force: true });
}
