// Soak of the real program (run inside the headless desktop with the test build), in three runs.
// 1. Under WebDriver: 10,000 bridge calls and 500 summon presses, interleaved. The calls go out in
//    concurrent batches, mostly a command the bridge rejects (an error answer) and every tenth a
//    clipboard read (a 10 KB answer from the host); every call must be answered exactly once.
// 2. As a person meets it: the program started plainly, 500 presses of Ctrl+Space with a new
//    10 KB text on the clipboard, each ended by Ctrl+Enter (copy the output and hide). The memory
//    target is held against this run: while a WebDriver session drives the window the web engine
//    keeps more (the same presses grow it two to three times as fast, with no script run), so
//    run 1's memory figures are given for comparison only.
// 3. The floor: the web engine's own browser (MiniBrowser, shipped with the engine's library) with
//    a page of nothing but two text areas that take the same new texts (pages/soak-floor.html),
//    drawn the way the program draws on this machine; the same points and trend.
// The memory figure is the trend, not one reading: the JavaScript collector frees tens of MB at
// moments of its own choosing, so two readings say little. After a warm-up of a tenth of the run,
// and then every twentieth of it, the program is left idle for IDLE_MS (the web engine collects on
// timers when nothing happens) and read three times a second apart; the median of the three is
// one point. The growth is the slope through those points (the median of the slopes between every
// pair of points, which a few readings taken before or after a collection do not move) times the
// presses after the warm-up: PSS of the program and its web processes, and their private pages.
//   VORNTEXT_BENCH_SOAK_CALLS (default 10000), VORNTEXT_BENCH_SOAK_PRESSES (default 500),
//   VORNTEXT_BENCH_SOAK_IDLE_MS (default 5000), VORNTEXT_BENCH_SOAK_RUNS (a comma list of
//   webdriver, plain, floor: the runs to make; default all three)
import { execFile, spawn } from "node:child_process";
import { accessSync, constants, readdirSync } from "node:fs";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { fileURLToPath, pathToFileURL } from "node:url";
import { promisify } from "node:util";
import { tmpdir } from "node:os";
import path from "node:path";
import { median, openPlainSummon, openSummonBench, programMemory } from "./lib/summon.mjs";
import { record } from "./lib/record.mjs";
import { PAGE_ENV } from "./lib/pixels.mjs";
import { descendantsOf, endProcess } from "../../tests/e2e/lib/program.mjs";
import { eventually, startWindowManager } from "../../tests/e2e/lib/desktop.mjs";
import { windowTitle } from "../../tests/e2e/lib/x11.mjs";

const CALLS = Number(process.env.VORNTEXT_BENCH_SOAK_CALLS ?? 10000);
const PRESSES = Number(process.env.VORNTEXT_BENCH_SOAK_PRESSES ?? 500);
const GROWTH_LIMIT_MB = 5;
const WARM_UP_PRESSES = Math.ceil(PRESSES / 10);
const POINT_EVERY = Math.max(1, Math.ceil(PRESSES / 20));
const IDLE_MS = Number(process.env.VORNTEXT_BENCH_SOAK_IDLE_MS ?? 5000);
const callsPerPress = Math.ceil(CALLS / PRESSES);
const RUNS = (process.env.VORNTEXT_BENCH_SOAK_RUNS ?? "webdriver,plain,floor").split(",");
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// After IDLE_MS of idle, the median of three readings a second apart, in MB:
// {host, web, total, files, dirty, private}.
async function idleMemory(read) {
  await sleep(IDLE_MS);
  const readings = [];
  for (let i = 0; i < 3; i += 1) {
    await sleep(1000);
    readings.push(await read());
  }
  const pick = (part) => median(readings.map((reading) => reading[part]));
  return {
    host: pick("host"),
    web: pick("web"),
    total: pick("total"),
    files: pick("files"),
    dirty: pick("dirty"),
    private: pick("private"),
  };
}

// Presses `PRESSES` times (`press(index)`, then `between(index)`), and takes the memory points.
async function pressAndRead(press, read, between = async () => {}) {
  const points = []; // {press, total, files, dirty, private, host, web}
  for (let index = 0; index < PRESSES; index += 1) {
    await press(index);
    await between(index);
    const done = index + 1;
    if (
      done >= WARM_UP_PRESSES &&
      ((done - WARM_UP_PRESSES) % POINT_EVERY === 0 || done === PRESSES)
    ) {
      const at = await idleMemory(read);
      points.push({ press: done, ...at });
      console.log(
        `  ${done === WARM_UP_PRESSES ? `after warm-up (${done} presses)` : `after ${done} presses`}: ` +
          `PSS ${at.total.toFixed(1)} MB (program ${at.host.toFixed(1)}, web processes ` +
          `${at.web.toFixed(1)}; mapped files ${at.files.toFixed(1)}), written ` +
          `${at.dirty.toFixed(1)}, private ${at.private.toFixed(1)} MB`,
      );
    }
  }
  return points;
}

// The growth after the warm-up of each part, in MB: the median of the slopes between every pair
// of points, times the presses after the warm-up.
function growthOf(points) {
  const span = PRESSES - WARM_UP_PRESSES;
  const trend = (part) => {
    const slopes = [];
    for (let i = 0; i < points.length; i += 1)
      for (let j = i + 1; j < points.length; j += 1)
        slopes.push((points[j][part] - points[i][part]) / (points[j].press - points[i].press));
    return slopes.length > 0 ? median(slopes) * span : NaN;
  };
  const first = points[0];
  const last = points[points.length - 1];
  return {
    span,
    total: trend("total"),
    host: trend("host"),
    web: trend("web"),
    files: trend("files"),
    dirty: trend("dirty"),
    private: trend("private"),
    lastLessFirst: last.total - first.total,
  };
}

function report(label, growth, pointCount) {
  console.log(
    `${label}: memory growth after warm-up (trend of ${pointCount} idle points over ${growth.span} presses): ` +
      `${growth.total.toFixed(1)} MB (${((growth.total * 1024) / growth.span).toFixed(1)} KB per press; program ` +
      `${growth.host.toFixed(1)}, web processes ${growth.web.toFixed(1)}, in mapped files ` +
      `${growth.files.toFixed(1)}, in written pages ${growth.dirty.toFixed(1)}, private ` +
      `${growth.private.toFixed(1)}; last point less the first ${growth.lastLessFirst.toFixed(1)})`,
  );
}

const dir = await mkdtemp(path.join(tmpdir(), "vorntext-soak-"));
let failed;
let plainWritten; // run 2's growth of written pages, held against the floor's

if (RUNS.includes("webdriver")) {
  // Run 1: under WebDriver, bridge calls and presses interleaved.
  const bench = await openSummonBench(path.join(dir, "trace.txt"), PAGE_ENV);
  const { driver } = bench;
  try {
    // Counts the answers of every call by its number.
    await driver.executeScript(
      `
    const soak = (window.__soak = { sent: 0, answers: new Uint8Array(arguments[0]), stray: 0 });
    document.addEventListener("vorntext:answer", (event) => {
      const detail = event.detail;
      if (typeof detail !== "string" || !detail.startsWith("soak.", 1)) return;
      const index = Number(detail.slice(6, detail.indexOf(":")));
      if (Number.isInteger(index) && index < soak.sent) soak.answers[index] += 1;
      else soak.stray += 1;
    });`,
      CALLS,
    );

    // Sends `count` calls at once and waits until each has an answer (or 10 s passed).
    const batch = (count) =>
      driver.executeAsyncScript(function (size, done) {
        const soak = window.__soak;
        const first = soak.sent;
        for (let i = 0; i < size; i += 1) {
          const index = soak.sent++;
          const cmd = index % 10 === 9 ? "plugin:clipboard-manager|read_text" : "bench_soak";
          document.dispatchEvent(
            new CustomEvent("vorntext:invoke", {
              detail: `soak.${index}:${JSON.stringify({ cmd, args: {} })}`,
              cancelable: true,
            }),
          );
        }
        const started = performance.now();
        const check = () => {
          let open = 0;
          for (let index = first; index < first + size; index += 1)
            if (soak.answers[index] === 0) open += 1;
          if (open === 0 || performance.now() - started > 10000) done(open);
          else setTimeout(check, 5);
        };
        check();
      }, count);

    let sent = 0;
    const started = Date.now();
    console.log("run 1, under WebDriver: bridge calls and summon presses interleaved");
    const points = await pressAndRead(
      (index) => bench.press(index),
      () => bench.memory(),
      async () => {
        const size = Math.min(callsPerPress, CALLS - sent);
        if (size === 0) return;
        const open = await batch(size);
        if (open > 0) throw new Error(`${open} calls of a batch got no answer within 10 s`);
        sent += size;
      },
    );
    while (sent < CALLS) {
      const size = Math.min(100, CALLS - sent);
      const open = await batch(size);
      if (open > 0) throw new Error(`${open} calls of a batch got no answer within 10 s`);
      sent += size;
    }
    await sleep(1000); // a doubled answer would have come by now
    const { lost, doubled, stray } = await driver.executeScript(`
    const soak = window.__soak;
    let lost = 0, doubled = 0;
    for (let index = 0; index < soak.sent; index += 1) {
      if (soak.answers[index] === 0) lost += 1;
      if (soak.answers[index] > 1) doubled += 1;
    }
    return { lost, doubled, stray: soak.stray };`);
    console.log(
      `soak: ${sent} bridge calls and ${PRESSES} summon presses in ${((Date.now() - started) / 1000).toFixed(0)} s; ` +
        `answers lost ${lost}, doubled ${doubled}, stray ${stray}`,
    );
    const growth = growthOf(points);
    report("run 1 (under WebDriver, for comparison)", growth, points.length);
    record({
      name: `soak under WebDriver, ${sent} calls + ${PRESSES} presses, PSS growth after warm-up (trend)`,
      value: growth.total,
      unit: "MB",
      ratio: growth.total / GROWTH_LIMIT_MB,
      target: "none (the engine keeps more while WebDriver drives it)",
    });
    record({
      name: "soak, answers lost or doubled",
      value: lost + doubled + stray,
      unit: "",
      ratio: lost + doubled + stray,
      limit: 0,
      target: "none",
    });
    failed = lost + doubled + stray > 0;
  } finally {
    await bench.close();
    await rm(dir, { recursive: true, force: true });
  }
}

// Run 2: as a person meets it.
if (RUNS.includes("plain")) {
  const plain = await openPlainSummon(PAGE_ENV);
  try {
    const started = Date.now();
    console.log("run 2, as a person meets it: Ctrl+Space, then Ctrl+Enter to copy and hide");
    const points = await pressAndRead(
      (index) => plain.press(index),
      () => plain.memory(),
    );
    console.log(
      `soak: ${PRESSES} plain summon presses in ${((Date.now() - started) / 1000).toFixed(0)} s`,
    );
    const growth = growthOf(points);
    report("run 2 (as a person meets it)", growth, points.length);
    const figures = [
      ["PSS growth after warm-up (trend)", growth.total],
      ["PSS growth of written pages after warm-up (trend)", growth.dirty],
      ["private memory growth after warm-up (trend)", growth.private],
    ];
    for (const [what, value] of figures)
      record({
        name: `soak, ${PRESSES} presses, ${what}`,
        value,
        unit: "MB",
        ratio: value / GROWTH_LIMIT_MB,
        limit: 1,
        target: `< ${GROWTH_LIMIT_MB} MB`,
      });
    plainWritten = growth.dirty;
    failed ||= !(growth.total < GROWTH_LIMIT_MB);
  } finally {
    await plain.close();
  }
}

// Run 3: the floor, the engine alone.
if (RUNS.includes("floor")) {
  const MINI_BROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";
  // The program draws without compositing where no GPU render node can be opened; so does the floor.
  function gpuRenderNode() {
    try {
      return readdirSync("/dev/dri")
        .filter((name) => name.startsWith("renderD"))
        .some((name) => {
          try {
            accessSync(`/dev/dri/${name}`, constants.R_OK | constants.W_OK);
            return true;
          } catch {
            return false;
          }
        });
    } catch {
      return false;
    }
  }
  const floorDir = await mkdtemp(path.join(tmpdir(), "vorntext-soak-floor-"));
  const floorPage = path.join(floorDir, "soak-floor.html");
  const template = await readFile(
    path.join(path.dirname(fileURLToPath(import.meta.url)), "pages", "soak-floor.html"),
    "utf8",
  );
  await writeFile(
    floorPage,
    template.replace(
      "= RUN;",
      `= ${JSON.stringify([PRESSES, WARM_UP_PRESSES, POINT_EVERY, IDLE_MS + 5000, 200])};`,
    ),
  );
  const windowManager = await startWindowManager();
  const browser = spawn(MINI_BROWSER, [pathToFileURL(floorPage).href], {
    env: { ...process.env, ...(gpuRenderNode() ? {} : { WEBKIT_DISABLE_COMPOSITING_MODE: "1" }) },
    stdio: "ignore",
  });
  try {
    const findFloorWindow = async () => {
      const { stdout } = await promisify(execFile)("xdotool", [
        "search",
        "--onlyvisible",
        "--pid",
        String(browser.pid),
        "--name",
        "floor",
      ]).catch(() => ({ stdout: "" }));
      return stdout.split("\n").filter(Boolean).map(Number)[0];
    };
    const windowId = await eventually(findFloorWindow, 15000, 100);
    if (!windowId) throw new Error("the floor's window did not show");
    // Where the page is: {done, idle}.
    const where = async () => {
      const match = /floor (\d+)( idle)?/.exec(await windowTitle(windowId));
      return match ? { done: Number(match[1]), idle: Boolean(match[2]) } : { done: 0, idle: false };
    };
    const read = () => programMemory(browser.pid);
    console.log(
      "run 3, the floor: the engine's own browser with two text areas taking the same texts",
    );
    const points = [];
    let last = 0;
    const started = Date.now();
    while (last < PRESSES) {
      if (Date.now() - started > 3600 * 1000)
        throw new Error("the floor did not finish within an hour");
      const at = await where();
      if (at.idle && at.done > last) {
        last = at.done;
        const memory = await idleMemory(read);
        points.push({ press: at.done, ...memory });
        console.log(
          `  after ${at.done} texts: PSS ${memory.total.toFixed(1)} MB, written ${memory.dirty.toFixed(1)}, ` +
            `private ${memory.private.toFixed(1)} MB`,
        );
      } else await sleep(50);
    }
    const growth = growthOf(points);
    report("run 3 (the floor: the engine alone)", growth, points.length);
    record({
      name: `soak floor (the engine alone), ${PRESSES} texts, PSS growth of written pages (trend)`,
      value: growth.dirty,
      unit: "MB",
      ratio: growth.dirty / GROWTH_LIMIT_MB,
      target: "none (what the engine keeps by itself)",
    });
    if (plainWritten !== undefined)
      record({
        name: `soak, ${PRESSES} presses, growth of written pages against the floor's`,
        value: plainWritten,
        unit: "MB",
        floor: growth.dirty,
        ratio: plainWritten / growth.dirty,
        target: "none (how much of it is the engine's)",
      });
  } finally {
    const children = descendantsOf(browser.pid);
    await endProcess(browser.pid);
    for (const each of children) await endProcess(each);
    await windowManager.stop();
    await rm(floorDir, { recursive: true, force: true });
  }
}
process.exitCode = failed ? 1 : 0;
