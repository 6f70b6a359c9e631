// Command bridge round trip through the real page of the real program (run inside the headless
// desktop, scripts/desktop-session.sh, with the test build). The page sends small invokes through
// the bridge as page code does; the host stamps each message's arrival on its own clock (the
// page's clock is rounded to 1 ms), so that for sequential calls the time between two arrivals
// is one full round trip: answer to the page, the page's next call, back to the host.
//   sequential: 1,000 invokes, each sent when the previous one answered: median and p99
//   concurrent: 1,000 invokes sent at once: total time until the last answer
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { startProgram } from "../../tests/e2e/lib/program.mjs";
import { record } from "./lib/record.mjs";

const TARGET_MEDIAN_MS = 0.5;
const TARGET_P99_MS = 3;
const COUNT = 1000;

const dir = await mkdtemp(path.join(tmpdir(), "vorntext-bridge-bench-"));
const trace = path.join(dir, "trace.txt");
const program = await startProgram({ env: { VORNTEXT_TEST_BRIDGE_TRACE: trace } });
try {
  const { driver } = program;
  await driver.manage().setTimeouts({ script: 120000 });
  // Let the page's own start-up calls pass.
  await new Promise((settle) => setTimeout(settle, 2000));
  const concurrentMs = await driver.executeAsyncScript(function (count, done) {
    let next = 0;
    const pending = new Map();
    document.addEventListener("vorntext:answer", (event) => {
      const detail = event.detail;
      const colon = detail.indexOf(":");
      const settle = pending.get(detail.slice(1, colon));
      if (!settle) return;
      pending.delete(detail.slice(1, colon));
      settle();
    });
    const invoke = (cmd) =>
      new Promise((resolve) => {
        const id = `bench.${next++}`;
        pending.set(id, resolve);
        const message = JSON.stringify({ cmd, args: {} });
        document.dispatchEvent(
          new CustomEvent("vorntext:invoke", { detail: `${id}:${message}`, cancelable: true }),
        );
      });
    (async () => {
      for (let i = 0; i < 100; i += 1) await invoke("bench_warm_up");
      for (let i = 0; i < count; i += 1) await invoke("bench_round_trip");
      const started = performance.now();
      await Promise.all(Array.from({ length: count }, () => invoke("bench_concurrent")));
      done(performance.now() - started);
    })();
  }, COUNT);

  const arrivals = (await readFile(trace, "utf8"))
    .split("\n")
    .map((line) => line.split(" "))
    .filter(([, command]) => command === "bench_round_trip")
    .map(([ns]) => BigInt(ns));
  if (arrivals.length !== COUNT)
    throw new Error(`expected ${COUNT} traced calls, found ${arrivals.length}`);
  const rounds = arrivals
    .slice(1)
    .map((at, i) => Number(at - arrivals[i]) / 1e6)
    .sort((a, b) => a - b);
  const quantile = (q) => rounds[Math.min(rounds.length - 1, Math.ceil(q * rounds.length) - 1)];
  const median = (rounds[(rounds.length - 1) >> 1] + rounds[rounds.length >> 1]) / 2;
  const p99 = quantile(0.99);
  const line = (name, value, target) => {
    console.log(
      `${name}: ${value.toFixed(3)} ms (ratio ${(value / target).toFixed(2)} to target ${target} ms)`,
    );
    record({ name, value, unit: "ms", ratio: value / target, limit: 1, target: `<= ${target} ms` });
  };
  line("bridge round trip, 1,000 sequential small invokes, median", median, TARGET_MEDIAN_MS);
  line("bridge round trip, 1,000 sequential small invokes, p99", p99, TARGET_P99_MS);
  console.log(
    `bridge, 1,000 concurrent small invokes, total: ${concurrentMs.toFixed(0)} ms ` +
      `(${((concurrentMs / COUNT) * 1000).toFixed(0)} µs per call)`,
  );
  record({
    name: "bridge, 1,000 concurrent small invokes, total",
    value: concurrentMs,
    unit: "ms",
  });
} finally {
  await program.quit();
  await rm(dir, { recursive: true, force: true });
}
