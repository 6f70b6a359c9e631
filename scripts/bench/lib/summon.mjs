// Summon presses against the real program, timed on the program's own clock (run inside the
// headless desktop with the test build). The host's trace (VORNTEXT_TEST_BRIDGE_TRACE) stamps the
// X key event of the summon key as it reaches the host ("hot-key-pressed"); a watcher that the
// benchmark puts into the page (through WebDriver: the shipped page has no such hook) looks at
// every animation frame for the output of the text it expects and, once that frame is drawn,
// sends a "bench_summon_rendered" message through the bridge, which the host stamps on arrival.
// One press: a new 10 KB text on the clipboard, the window hidden, Ctrl+Space, the output of the
// active local tool (Title Case) rendered.
import { spawn } from "node:child_process";
import { execFile } from "node:child_process";
import { readFile } from "node:fs/promises";
import { promisify } from "node:util";
import { descendantsOf, endProcess, startProgram } from "../../../tests/e2e/lib/program.mjs";
import { invokeInPage } from "../../../tests/e2e/lib/bridge.mjs";
import { findWindows } from "../../../tests/e2e/lib/x11.mjs";
import {
  eventually,
  startWindowManager,
  viewable,
  xdotool,
} from "../../../tests/e2e/lib/desktop.mjs";

const run = promisify(execFile);
const OUTPUT = 'textarea[aria-label="Formatted Output"]';
const TEXT_SIZE = 10 * 1024;
const FILLER = "the quick brown fox jumps over a lazy dog while the night is young and bright ";

// The press's own 10 KB text; its Title Case output begins with `expected`.
export function pressText(index) {
  const head = `summon press ${index} begins here `;
  const text = (head + FILLER.repeat(Math.ceil(TEXT_SIZE / FILLER.length))).slice(0, TEXT_SIZE);
  return { text, expected: `Summon Press ${index} Begins Here ` };
}

async function clipboardStartsWith(prefix) {
  const { stdout } = await run("xclip", ["-o", "-selection", "clipboard"], {
    maxBuffer: 1 << 20,
  }).catch(() => ({
    stdout: "",
  }));
  return stdout.startsWith(prefix);
}

// Hands the clipboard to a new owner holding `text` (xclip: xsel dies of BadWindow when a reader
// goes away mid-transfer), once the previous owner has ended.
async function ownClipboard(text, previous) {
  if (previous) await previous.stop();
  const child = spawn("xclip", ["-quiet", "-selection", "clipboard", "-i"], {
    stdio: ["pipe", "ignore", "ignore"],
  });
  child.stdin.end(text);
  const owner = { pid: child.pid, stop: () => endProcess(child.pid) };
  if (!(await eventually(() => clipboardStartsWith(text.slice(0, 40)), 5000, 50))) {
    await owner.stop();
    throw new Error("the clipboard was not taken");
  }
  return owner;
}

function pssKb(pid) {
  return readFile(`/proc/${pid}/smaps_rollup`, "utf8")
    .then((text) => Number(/^Pss:\s+(\d+) kB/m.exec(text)?.[1] ?? 0))
    .catch(() => 0);
}

async function traceLines(file) {
  const text = await readFile(file, "utf8").catch(() => "");
  return text
    .split("\n")
    .filter(Boolean)
    .map((line) => {
      const space = line.indexOf(" ");
      return { ns: BigInt(line.slice(0, space)), event: line.slice(space + 1) };
    });
}

/**
 * Starts a window manager and the program, settles its onboarding and puts the watcher into the
 * page. Returns {driver, pid, press(index) -> {total, stages} in ms, memoryMb(), close()}.
 */
export async function openSummonBench(traceFile) {
  const windowManager = await startWindowManager();
  let program;
  let clipboard;
  const close = async () => {
    await program?.quit();
    await clipboard?.stop();
    await windowManager.stop();
  };
  try {
    program = await startProgram({ env: { VORNTEXT_TEST_BRIDGE_TRACE: traceFile } });
    const { driver } = program;
    await driver.manage().setTimeouts({ script: 60000 });
    const rendered = () =>
      driver.executeScript("return document.querySelector('#root')?.childElementCount > 0");
    await driver.wait(rendered, 15000);
    // A user who summons the window has long finished the onboarding.
    await driver.executeScript("localStorage.setItem('vorntext_onboarded', 'true')");
    await driver.navigate().refresh();
    await driver.wait(rendered, 15000);
    await new Promise((settle) => setTimeout(settle, 1000)); // the summon key is registered
    await driver.executeScript(`
      const watch = (window.__summonBench = { expected: null });
      const output = () => document.querySelector('${OUTPUT}');
      const tell = () => document.dispatchEvent(new CustomEvent("vorntext:invoke", {
        detail: "bench.summon:" + JSON.stringify({ cmd: "bench_summon_rendered", args: {} }),
        cancelable: true,
      }));
      const frame = () => {
        if (watch.expected !== null && output()?.value.startsWith(watch.expected)) {
          watch.expected = null;
          // A task queued in the frame's callbacks runs once that frame has been drawn.
          setTimeout(tell, 0);
        }
        requestAnimationFrame(frame);
      };
      requestAnimationFrame(frame);`);
    const [windowId] = await findWindows(program.pid);
    if (!windowId) throw new Error("the window main was not found");

    const press = async (index) => {
      const { text, expected } = pressText(index);
      clipboard = await ownClipboard(text, clipboard);
      await invokeInPage(driver, "plugin:window|hide", { label: "main" });
      if (!(await eventually(async () => !(await viewable(windowId)), 5000, 10)))
        throw new Error("the window did not hide");
      await driver.executeScript("window.__summonBench.expected = arguments[0]", expected);
      const before = (await traceLines(traceFile)).length;
      await xdotool("key", "ctrl+space");
      const lines = await eventually(
        async () => {
          const all = await traceLines(traceFile);
          return all.slice(before).some((line) => line.event === "bench_summon_rendered")
            ? all
            : null;
        },
        10000,
        5,
      );
      if (!lines) {
        const output = await driver.executeScript(
          `return document.querySelector('${OUTPUT}')?.value.slice(0, 60)`,
        );
        const seen = (await traceLines(traceFile)).slice(before).map((line) => line.event);
        throw new Error(
          `press ${index}: the output was not rendered within 10 s; it reads ` +
            `${JSON.stringify(output)}, the host saw ${JSON.stringify(seen)}`,
        );
      }
      const fresh = lines.slice(before);
      const renderedAt = fresh.find((line) => line.event === "bench_summon_rendered").ns;
      const pressedAt = fresh.findLast(
        (line) => line.event === "hot-key-pressed" && line.ns <= renderedAt,
      )?.ns;
      if (pressedAt === undefined) throw new Error(`press ${index}: the host saw no key press`);
      const ms = (from, to) => (to === undefined ? NaN : Number(to - from) / 1e6);
      const after = (event, from) =>
        fresh.find((line) => line.event === event && line.ns >= from && line.ns <= renderedAt)?.ns;
      const shown = after("plugin:window|show", pressedAt);
      const focused = after("plugin:window|set_focus", shown ?? pressedAt);
      const read = after("plugin:clipboard-manager|read_text", focused ?? pressedAt);
      return {
        total: ms(pressedAt, renderedAt),
        // Where the time goes, as the host sees the page's commands arrive.
        stages: {
          "press to show": ms(pressedAt, shown),
          "show to focus": ms(shown, focused),
          "focus to clipboard read": ms(focused, read),
          "read to rendered output": ms(read, renderedAt),
        },
      };
    };

    const memoryMb = async () => {
      const all = [program.pid, ...descendantsOf(program.pid)];
      const sizes = await Promise.all(all.map(pssKb));
      return sizes.reduce((sum, each) => sum + each, 0) / 1024;
    };
    return { driver, pid: program.pid, press, memoryMb, close };
  } catch (error) {
    await close();
    throw error;
  }
}

export function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(q * sorted.length) - 1))];
}

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}
