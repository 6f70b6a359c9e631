// Repaints of the real program as a person sees them (run inside the headless desktop with the
// test build), against the floor of the same program and page with accelerated compositing off
// (WEBKIT_DISABLE_COMPOSITING_MODE=1), started alternately.
//   input to changed pixels: a key typed into the focused input editor (XTest, stamped as it is
//     sent) to the first repaint of the X window (X Damage) that changed more of it than a caret
//     blink does
//   idle web-process CPU, over 10 s: with the caret in the input editor, and with the glyph palette
//     open (its search field holds the caret)
// VORNTEXT_BENCH_REPAINT_STARTS (default 3) starts of each, 5 typed keys per start.
import { By, until } from "selenium-webdriver";
import { descendantsOf, startProgram } from "../../tests/e2e/lib/program.mjs";
import { findWindows } from "../../tests/e2e/lib/x11.mjs";
import { xdotool } from "../../tests/e2e/lib/desktop.mjs";
import {
  FLOOR_ENV,
  PAGE_ENV,
  cpuSeconds,
  median,
  openPixelClock,
  webProcessesOf,
} from "./lib/pixels.mjs";
import { record } from "./lib/record.mjs";

const STARTS = Math.max(1, Number(process.env.VORNTEXT_BENCH_REPAINT_STARTS ?? 3));
const KEYS = 5;
const IDLE_S = 10;
// A caret is a line of one or two pixels; a typed letter changes more than this.
const MORE_THAN_A_CARET = 60;
const INPUT = 'textarea[aria-label="Original Text"]';
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function idleCpu(pid) {
  const web = () =>
    webProcessesOf(pid, descendantsOf).reduce((sum, each) => sum + cpuSeconds(each), 0);
  const before = web();
  const started = Date.now();
  await sleep(IDLE_S * 1000);
  return (100 * (web() - before)) / ((Date.now() - started) / 1000);
}

async function once(env) {
  const program = await startProgram({ env });
  const clock = openPixelClock();
  try {
    const { driver } = program;
    await driver.wait(until.elementLocated(By.css(INPUT)), 20000);
    await driver.executeScript("localStorage.setItem('vorntext_onboarded', 'true')");
    await driver.navigate().refresh();
    const input = await driver.wait(until.elementLocated(By.css(INPUT)), 20000);
    const [windowId] = await findWindows(program.pid);
    await xdotool("mousemove", "1279", "1023");
    await xdotool("windowfocus", "--sync", String(windowId));
    await driver.executeScript("arguments[0].focus()", input);
    clock.send(`window ${windowId}`);
    await sleep(3000); // the main view's entrance animations are over

    const latencies = [];
    for (let index = 0; index < KEYS; index += 1) {
      // Armed right after a repaint (a caret blink), so that the next blink is far off.
      await clock.next((line) => line.t === "frame", 3000).catch(() => {});
      await clock.arm();
      const from = clock.lines.length;
      clock.send("key shift+w");
      const key = await clock.next((line) => line.t === "key", 5000, from);
      const frame = await clock.next(
        (line) => line.t === "frame" && line.changed > MORE_THAN_A_CARET,
        10000,
        from,
      );
      latencies.push(Number(frame.ns - key.ns) / 1e6);
      await sleep(700);
    }

    await sleep(2000);
    const caret = await idleCpu(program.pid);
    const from = clock.lines.length;
    clock.send("key ctrl+shift+e");
    await clock.next((line) => line.t === "key", 5000, from);
    await driver.wait(until.elementLocated(By.css(".glyph-palette-modal")), 5000);
    await sleep(2000);
    const palette = await idleCpu(program.pid);
    return { latencies, caret, palette };
  } finally {
    await clock.close();
    await program.quit();
  }
}

const page = { latencies: [], caret: [], palette: [] };
const floor = { latencies: [], caret: [], palette: [] };
for (let start = 0; start < STARTS; start += 1) {
  for (const [into, env] of [
    [page, PAGE_ENV],
    [floor, FLOOR_ENV],
  ]) {
    const got = await once(env);
    into.latencies.push(...got.latencies);
    into.caret.push(got.caret);
    into.palette.push(got.palette);
  }
  console.log(
    `  start ${start + 1}: input to pixels ${page.latencies.slice(-KEYS).map((ms) => ms.toFixed(0))} ms ` +
      `(floor ${floor.latencies.slice(-KEYS).map((ms) => ms.toFixed(0))}); idle CPU caret ` +
      `${page.caret.at(-1).toFixed(1)} % (${floor.caret.at(-1).toFixed(1)}), palette ` +
      `${page.palette.at(-1).toFixed(1)} % (${floor.palette.at(-1).toFixed(1)})`,
  );
}

const inputMs = median(page.latencies);
const inputFloor = median(floor.latencies);
const count = page.latencies.length;
console.log(
  `input to changed pixels, median of ${count}: ${inputMs.toFixed(0)} ms ` +
    `(ratio ${(inputMs / inputFloor).toFixed(2)} to floor ${inputFloor.toFixed(0)} ms)`,
);
record({
  name: `input to changed pixels, median of ${count} (${KEYS} per start)`,
  value: inputMs,
  unit: "ms",
  floor: inputFloor,
  ratio: inputMs / inputFloor,
  limit: 1.3,
  target: "<= 1.3x floor",
});
for (const [key, what] of [
  ["caret", "caret in the input"],
  ["palette", "glyph palette open"],
]) {
  const value = median(page[key]);
  const base = median(floor[key]);
  console.log(
    `idle web-process CPU, ${what}: ${value.toFixed(1)} % of a core (floor ${base.toFixed(1)} %)`,
  );
  record({
    name: `idle web-process CPU, ${what}`,
    value,
    unit: "%",
    floor: base,
    ratio: value / 10,
    limit: 1,
    target: "<= 10 % of a core",
  });
}
