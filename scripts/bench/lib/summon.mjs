// Summon presses against the real program, timed by what a person sees (run inside the headless
// desktop with the test build). The pixel clock (lib/pixels.mjs) sends Ctrl+Space through XTest and
// stamps it, and reports the first repaint of the X window (X Damage) in which the output editor's
// pixels changed from the previous press's output to a new text; the host's trace
// (VORNTEXT_TEST_BRIDGE_TRACE) shows where the time went, as the page's commands arrive, and a
// watcher that the benchmark puts into the page (through WebDriver: the shipped page has no such
// hook) confirms that the output holds the expected text ("bench_summon_rendered").
// One press: a new 10 KB text on the clipboard, the window hidden, Ctrl+Space, the output of the
// active local tool (Title Case) on the window's pixels.
// The stages of a press are marks on one clock (CLOCK_MONOTONIC ns): the host's own (its trace:
// the press, each command's arrival and its answer), the page's (the watcher stamps the commands
// the page sends, the answers it gets and the editors' new values, mapped onto the host's clock
// through the watcher's last message) and the pixel clock's (the key sent, the frame).
import { spawn } from "node:child_process";
import { execFile } from "node:child_process";
import { readFile } from "node:fs/promises";
import { promisify } from "node:util";
import {
  BINARY,
  descendantsOf,
  endProcess,
  startProgram,
} from "../../../tests/e2e/lib/program.mjs";
import { openPixelClock } from "./pixels.mjs";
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
const INPUT = 'textarea[aria-label="Original Text"]';
const TEXT_SIZE = 10 * 1024;
const FILLER = "the quick brown fox jumps over a lazy dog while the night is young and bright ";

// The press's own text (10 KB unless `size` bytes are asked for); its Title Case output begins with
// `expected`. Each press's text is rotated against the last one's, so that every line of the
// output changes.
export function pressText(index, size = TEXT_SIZE) {
  const head = `summon press ${index} begins here `;
  const turn = (Math.abs(index) * 11) % FILLER.length;
  const filler = FILLER.slice(turn) + FILLER.slice(0, turn);
  const text = (head + filler.repeat(Math.ceil(size / FILLER.length) + 1)).slice(0, size);
  return { text, expected: `Summon Press ${index} Begins Here ` };
}

async function clipboardStartsWith(prefix) {
  const { stdout } = await run("xclip", ["-o", "-selection", "clipboard"], {
    maxBuffer: 1 << 22,
  }).catch(() => ({
    stdout: "",
  }));
  return stdout.startsWith(prefix);
}

// Hands the clipboard to a new owner holding `text` (xclip: xsel dies of BadWindow when a reader
// goes away mid-transfer), once the previous owner has ended.
export async function ownClipboard(text, previous) {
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

// {pss, files, dirty, private} of one process in kB. PSS shares every mapped page among all
// processes that map it, so it moves when other programs on the machine map the same libraries
// (`files`: the part of PSS in mapped files). The private pages (clean and dirty) are the
// process's alone, but a library's clean page counts as private while no other process maps it.
// `dirty` (PSS of the pages written: the heaps) moves with neither.
async function memoryKb(pid) {
  const text = await readFile(`/proc/${pid}/smaps_rollup`, "utf8").catch(() => "");
  const field = (name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(text)?.[1] ?? 0);
  return {
    pss: field("Pss"),
    files: field("Pss_File"),
    dirty: field("Pss_Dirty"),
    private: field("Private_Clean") + field("Private_Dirty"),
  };
}

// Memory in MB of the program's own process (host) and of all it started (web processes), as PSS
// (and the part of it in mapped files), PSS of written pages and private pages.
export async function programMemory(pid) {
  const host = await memoryKb(pid);
  const others = await Promise.all(descendantsOf(pid).map(memoryKb));
  const sum = (part) => others.reduce((total, each) => total + each[part], 0);
  return {
    host: host.pss / 1024,
    web: sum("pss") / 1024,
    total: (host.pss + sum("pss")) / 1024,
    files: (host.files + sum("files")) / 1024,
    dirty: (host.dirty + sum("dirty")) / 1024,
    private: (host.private + sum("private")) / 1024,
  };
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

// A user who summons the window has long finished the onboarding: marks it done (the profile
// keeps it) and reloads the page.
async function finishOnboarding(driver) {
  const rendered = () =>
    driver.executeScript("return document.querySelector('#root')?.childElementCount > 0");
  await driver.wait(rendered, 15000);
  await driver.executeScript("localStorage.setItem('vorntext_onboarded', 'true')");
  await driver.navigate().refresh();
  await driver.wait(rendered, 15000);
}

/**
 * Starts a window manager and the program, settles its onboarding and puts the watcher into the
 * page (of `binary`, another build, when given). Returns {driver, pid, press(index, {idleMs, size})
 * -> {total, marks, keyNs, frameNs}, memory(), close()}.
 */
export async function openSummonBench(traceFile, env = {}, { binary } = {}) {
  const windowManager = await startWindowManager();
  let program;
  let clipboard;
  let clock;
  const close = async () => {
    await clock?.close();
    await program?.quit();
    await clipboard?.stop();
    await windowManager.stop();
  };
  try {
    program = await startProgram({
      env: { ...env, VORNTEXT_TEST_BRIDGE_TRACE: traceFile },
      binary,
    });
    const { driver } = program;
    await driver.manage().setTimeouts({ script: 60000 });
    await finishOnboarding(driver);
    await new Promise((settle) => setTimeout(settle, 1000)); // the summon key is registered
    await driver.executeScript(`
      const watch = (window.__summonBench = { expected: null, errors: [], marks: [], calls: {} });
      const stamp = (name) => watch.marks.push([name, performance.now()]);
      // The commands of a press as the page sends them and as their answers reach it (the bridge's
      // events on the document); the clipboard watch's reads ask for a limit and are left out.
      const summonCommands = {
        "plugin:window|show": "show",
        "plugin:window|set_focus": "focus",
        "plugin:clipboard-manager|read_text": "read",
      };
      document.addEventListener("vorntext:invoke", (event) => {
        if (watch.expected === null || typeof event.detail !== "string") return;
        const colon = event.detail.indexOf(":");
        let message;
        try { message = JSON.parse(event.detail.slice(colon + 1)); } catch { return; }
        const name = summonCommands[message.cmd];
        if (!name || (message.args && message.args.limit !== undefined)) return;
        watch.calls[event.detail.slice(0, colon)] = name;
        stamp("page sends " + name);
      }, true);
      window.addEventListener("vorntext:answer", (event) => {
        if (typeof event.detail !== "string") return;
        const id = event.detail.slice(1, event.detail.indexOf(":"));
        const name = watch.calls[id];
        if (!name) return;
        delete watch.calls[id];
        stamp("page gets " + name);
      }, true);
      // The output's frame, told to the host: no animation frame is asked for before the output
      // changes, so the page draws as it does when nothing watches it.
      const tell = () => (stamp("rendered"), document.dispatchEvent(new CustomEvent("vorntext:invoke", {
        detail: "bench.summon:" + JSON.stringify({ cmd: "bench_summon_rendered", args: {} }),
        cancelable: true,
      })));
      // The editors take their values through the property's setter (React's controlled fields
      // keep a setter of their own on each element, which is wrapped here).
      for (const [label, mark] of [["Original Text", "input set"], ["Formatted Output", "output set"]]) {
        const editor = document.querySelector('textarea[aria-label="' + label + '"]');
        const value =
          Object.getOwnPropertyDescriptor(editor, "value") ??
          Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value");
        Object.defineProperty(editor, "value", {
          configurable: true,
          enumerable: value.enumerable,
          get() { return value.get.call(this); },
          set(text) {
            value.set.call(this, text);
            if (watch.expected === null) return;
            stamp(mark);
            if (mark === "output set" && String(text).startsWith(watch.expected)) {
              watch.expected = null;
              // A task queued in the frame's callbacks runs once that frame has been drawn.
              requestAnimationFrame(() => setTimeout(tell, 0));
            }
          },
        });
      }
      // The pipeline's pause is the page's one 50 ms timer.
      const setTimer = window.setTimeout;
      window.setTimeout = function (callback, ms, ...rest) {
        if (ms === 50 && typeof callback === "function") {
          const run = callback;
          callback = function (...args) {
            if (watch.expected !== null) stamp("pipeline run");
            return run.apply(this, args);
          };
        }
        return setTimer.call(window, callback, ms, ...rest);
      };
      // The page's diagnostics, for the report of a press that went wrong.
      const error = console.error.bind(console);
      console.error = (...args) => {
        watch.errors.push(args.map(String).join(" ").slice(0, 200));
        error(...args);
      };
`);
    const [windowId] = await findWindows(program.pid);
    if (!windowId) throw new Error("the window main was not found");
    // The narrow window stacks the editors: the main view scrolled to its end shows the output.
    const area = await driver.executeScript(`
      document.querySelector('.app-wrapper').scrollTop = 100000;
      const box = document.querySelector('${OUTPUT}').getBoundingClientRect();
      const top = Math.max(0, Math.round(box.top));
      return [Math.round(box.left), top, Math.round(box.width), Math.min(window.innerHeight, Math.round(box.bottom)) - top];`);
    clock = openPixelClock();
    clock.send(`window ${windowId}`);
    clock.send(`region ${area.join(" ")}`);
    if (process.env.VORNTEXT_BENCH_KEEP_FRAMES)
      clock.send(`keep ${process.env.VORNTEXT_BENCH_KEEP_FRAMES}`);

    const press = async (index, { idleMs = 0, size } = {}) => {
      const { text, expected } = pressText(index, size);
      clipboard = await ownClipboard(text, clipboard);
      // The output of the previous press, as the window shows it now, is the baseline.
      const armed = await clock.arm();
      if (armed.t !== "armed") throw new Error(`press ${index}: the window could not be read`);
      await invokeInPage(driver, "plugin:window|hide", { label: "main" });
      if (!(await eventually(async () => !(await viewable(windowId)), 5000, 10)))
        throw new Error("the window did not hide");
      if (idleMs > 0) await new Promise((settle) => setTimeout(settle, idleMs));
      await driver.executeScript(
        "window.__summonBench.marks = []; window.__summonBench.expected = arguments[0]",
        expected,
      );
      const before = (await traceLines(traceFile)).length;
      const from = clock.lines.length;
      clock.send("key ctrl+space");
      const key = await clock.next((line) => line.t === "key", 5000, from);
      // A new text: much of the output area changed, and it holds text (not a bare background).
      const seen = await clock
        .next(
          (line) => line.t === "frame" && line.changed > 500 && line.edges >= armed.edges / 2,
          10000,
          from,
        )
        .catch(() => null);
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
        const errors = await driver.executeScript("return window.__summonBench.errors.slice(-5)");
        throw new Error(
          `press ${index}: the output was not rendered within 10 s; it reads ` +
            `${JSON.stringify(output)}, the host saw ${JSON.stringify(seen)}, the page's last errors: ` +
            JSON.stringify(errors),
        );
      }
      if (!seen) throw new Error(`press ${index}: the output's pixels did not change within 10 s`);
      const fresh = lines.slice(before);
      const renderedAt = fresh.find((line) => line.event === "bench_summon_rendered").ns;
      const pressedAt = fresh.findLast(
        (line) => line.event === "hot-key-pressed" && line.ns <= renderedAt,
      )?.ns;
      if (pressedAt === undefined) throw new Error(`press ${index}: the host saw no key press`);
      const after = (event, from) =>
        fresh.find((line) => line.event === event && line.ns >= from && line.ns <= renderedAt)?.ns;
      const shown = after("plugin:window|show", pressedAt);
      const focused = after("plugin:window|set_focus", shown ?? pressedAt);
      const read = after("plugin:clipboard-manager|read_text", focused ?? pressedAt);
      // The page's marks, on the host's clock: the watcher's last mark ("rendered") is the
      // message whose arrival the host stamped.
      const pageMarks = await driver.executeScript("return window.__summonBench.marks");
      const told = pageMarks.findLast(([name]) => name === "rendered")?.[1];
      const page = (name) => {
        const at = pageMarks.find(([mark]) => mark === name)?.[1];
        return at === undefined || told === undefined
          ? undefined
          : renderedAt - BigInt(Math.round((told - at) * 1e6));
      };
      return {
        total: Number(seen.ns - key.ns) / 1e6,
        marks: {
          "host press": pressedAt,
          "page sends show": page("page sends show"),
          "show arrives": shown,
          "show answered": shown && after("answered plugin:window|show", shown),
          "page sends focus": page("page sends focus"),
          "focus arrives": focused,
          "focus answered": focused && after("answered plugin:window|set_focus", focused),
          "page gets focus": page("page gets focus"),
          "read arrives": read,
          "clipboard answer": read && after("answered plugin:clipboard-manager|read_text", read),
          "page gets read": page("page gets read"),
          "input set": page("input set"),
          "pipeline run": page("pipeline run"),
          "output set": page("output set"),
          "rendered (page)": renderedAt,
        },
        keyNs: key.ns,
        frameNs: seen.ns,
      };
    };

    const memory = () => programMemory(program.pid);
    return { driver, pid: program.pid, press, memory, close };
  } catch (error) {
    await close();
    throw error;
  }
}

/**
 * The program as a person meets it: started plainly (no WebDriver session drives its window, for
 * the engine keeps more memory while one does), its onboarding finished in a first start. One
 * press: a new 10 KB text on the clipboard, Ctrl+Space, a click into the input and Ctrl+Enter,
 * which copies the output and hides the window; the clipboard then holds the output, which
 * confirms the press. Returns {pid, press(index), memory(), close()}.
 */
export async function openPlainSummon(env = {}) {
  const windowManager = await startWindowManager();
  let child;
  let clipboard;
  const close = async () => {
    if (child) await endProcess(child.pid);
    await clipboard?.stop();
    await windowManager.stop();
  };
  try {
    // The first start settles the onboarding (the profile keeps it) and tells where the input is.
    const first = await startProgram({ env });
    let spot;
    try {
      const { driver } = first;
      await finishOnboarding(driver);
      spot = await driver.executeScript(`
        const box = document.querySelector('${INPUT}').getBoundingClientRect();
        return [Math.round(box.left + 20), Math.round(box.top + 20)];`);
    } finally {
      await first.quit();
    }
    child = spawn(BINARY, [], { env: { ...process.env, ...env }, stdio: "ignore" });
    const pid = child.pid;
    const [windowId] = await findWindows(pid);
    if (!windowId) throw new Error("the window main was not found");
    await new Promise((settle) => setTimeout(settle, 1500)); // the summon key is registered
    const hidden = async () => !(await viewable(windowId));
    const copyAndHide = async () => {
      await xdotool("windowfocus", windowId);
      await xdotool("mousemove", "--window", windowId, spot[0], spot[1], "click", "1");
      await xdotool("key", "ctrl+Return");
    };
    const press = async (index) => {
      const { text, expected } = pressText(index);
      clipboard = await ownClipboard(text, clipboard);
      await xdotool("key", "ctrl+space");
      if (!(await eventually(() => viewable(windowId), 5000, 20)))
        throw new Error(`press ${index}: the window did not show`);
      // Ctrl+Enter copies the output the page shows: a press that came before the page took the
      // new text copies nothing new (and hides the window), and is made again, after a new summon
      // when the window is hidden by then.
      let copied = false;
      for (let attempt = 0; attempt < 5 && !copied; attempt += 1) {
        await new Promise((settle) => setTimeout(settle, 200 * (attempt + 1)));
        if (await hidden()) {
          // The early Ctrl+Enter copied the old output: the new text goes on the clipboard again.
          clipboard = await ownClipboard(text, clipboard);
          await xdotool("key", "ctrl+space");
          if (!(await eventually(() => viewable(windowId), 5000, 20))) break;
          continue;
        }
        await copyAndHide().catch(() => undefined);
        copied = await eventually(() => clipboardStartsWith(expected), 2000, 20);
        // Still shown with nothing copied: the press came before the page had its key (a slow
        // start), or the input never took the text. The text goes on the clipboard and the key is
        // pressed again.
        if (!copied && !(await hidden())) {
          clipboard = await ownClipboard(text, clipboard);
          await xdotool("key", "ctrl+space");
        }
      }
      if (!copied) throw new Error(`press ${index}: the output did not reach the clipboard`);
      if (!(await eventually(hidden, 5000, 20)))
        throw new Error(`press ${index}: the window did not hide`);
    };
    // The program starts with its window shown: one press first, which ends with it hidden.
    await press(-1);
    return { pid, press, memory: () => programMemory(pid), close };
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
