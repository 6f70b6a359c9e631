// The web process behind the window ends, as a crash or the out-of-memory killer ends it: the
// program loads the page again and the user's text comes back. The program runs without
// WebDriver here (a WebDriver session ends with the page it drives): keys and clicks go through
// X, and what the page shows is read back through the clipboard, as a user would copy it.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { descendantsOf, isAlive, launchProgram, startProgram } from "./lib/program.mjs";
import { findWindows } from "./lib/x11.mjs";
import {
  clipboardText,
  eventually,
  ownClipboard,
  sleep,
  viewable,
  xdotool,
} from "./lib/desktop.mjs";

const run = promisify(execFile);

let rects;
let traceDir;
before(async () => {
  traceDir = mkdtempSync(path.join(os.tmpdir(), "vorntext-recovery-"));
  // One start settles the onboarding for the whole session and says where the editors are.
  const settle = await startProgram();
  try {
    const { driver } = settle;
    await driver.wait(
      () => driver.executeScript("return document.querySelector('.custom-titlebar') !== null"),
      15000,
    );
    await driver.executeScript("localStorage.setItem('vorntext_onboarded', 'true')");
    rects = await driver.executeScript(`
      const centre = (label) => {
        const r = document.querySelector("textarea[aria-label='" + label + "']").getBoundingClientRect();
        return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };
      };
      return { input: centre("Original Text"), output: centre("Formatted Output") };`);
  } finally {
    await settle.quit();
  }
});
after(() => rmSync(traceDir, { recursive: true, force: true }));

const comm = (pid) => {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "";
  }
};
const webProcesses = (pid) =>
  descendantsOf(pid).filter((child) => comm(child).startsWith("WebKitWebProces"));

// The page registers its summon key once it has mounted: one line in the bridge trace per page.
const pageLoads = (trace) => {
  try {
    return readFileSync(trace, "utf8")
      .split("\n")
      .filter((line) => line.split(" ")[1] === "plugin:global-shortcut|register").length;
  } catch {
    return 0;
  }
};

async function launch(t, name) {
  const trace = path.join(traceDir, `${name}.trace`);
  const program = launchProgram({ env: { VORNTEXT_TEST_BRIDGE_TRACE: trace } });
  t.after(program.stop);
  const [id] = await findWindows(program.pid);
  assert.ok(id, "the window was not found");
  assert.ok(await eventually(() => pageLoads(trace) === 1, 20000), "the page did not load");
  return { ...program, id, trace };
}

async function clickAt(id, point) {
  await xdotool("mousemove", "--window", id, point.x, point.y);
  await xdotool("click", "1");
}

// Selects all of the editor at `point` and copies it; gives what the clipboard then holds, or ""
// when no one holds a text (a window that does not take keys yet copied nothing).
async function copyFrom(id, point) {
  await clickAt(id, point);
  await xdotool("key", "--clearmodifiers", "ctrl+a");
  await xdotool("key", "--clearmodifiers", "ctrl+c");
  await sleep(300);
  return clipboardText().catch(() => "");
}

// The window takes keys only once the page is drawn: types `text` over the input until it holds it.
async function typeUntilHeld(program, text) {
  assert.ok(
    await eventually(
      async () => {
        await clickAt(program.id, rects.input);
        await xdotool("key", "--clearmodifiers", "ctrl+a");
        await xdotool("type", "--delay", "20", text);
        return (await copyFrom(program.id, rects.input)) === text;
      },
      30000,
      1000,
    ),
    "the typed text did not reach the input",
  );
}

// Kills the web process and waits for the page of the new one; gives what its input holds once
// it takes keys (the input may hold nothing at all).
async function crashAndReadInput(t, program) {
  await killWebProcess(program);
  const loads = pageLoads(program.trace);
  assert.ok(
    await eventually(() => pageLoads(program.trace) === loads + 1, 30000),
    "the page was not loaded again",
  );
  // The page answers keys once it is drawn: until then a copy leaves the clipboard as it was.
  const marker = await ownClipboard("\u2400");
  t.after(() => marker.stop());
  let copied = "\u2400";
  await eventually(
    async () => (copied = await copyFrom(program.id, rects.input)) !== "\u2400",
    15000,
    500,
  );
  return copied;
}

const traceLines = (trace) => readFileSync(trace, "utf8").split("\n").filter(Boolean);

// Types `text` into the input until the input holds it, then lets it rest and be kept.
async function typeIntoInput(program, text) {
  await typeUntilHeld(program, text);
  await sleep(1000);
}

// Presses Save As, the next control after the input editor: below the fold of the window, it is
// reached with the keyboard as a user without a mouse would.
async function pressSaveAs(program) {
  await clickAt(program.id, rects.input);
  await xdotool("key", "--clearmodifiers", "Tab");
  await xdotool("key", "--clearmodifiers", "Return");
}

async function saveDialogs() {
  const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--name", "^Save File$"], {
    timeout: 5000,
  }).catch(() => ({ stdout: "" }));
  return stdout.split("\n").filter(Boolean);
}

async function killWebProcess(program) {
  const [web] = webProcesses(program.pid);
  assert.ok(web, "no web process under the program");
  process.kill(web, "SIGKILL");
  return web;
}

test(
  "a killed web process is replaced and the typed text and its output come back",
  { timeout: 120000 },
  async (t) => {
    const program = await launch(t, "once");
    // The window takes keys only once the page is drawn: type until the input holds the text.
    assert.ok(
      await eventually(
        async () => {
          await clickAt(program.id, rects.input);
          await xdotool("key", "--clearmodifiers", "ctrl+a");
          await xdotool("type", "--delay", "20", "typed before the crash");
          return (await copyFrom(program.id, rects.input)) === "typed before the crash";
        },
        30000,
        1000,
      ),
      "the typed text did not reach the input",
    );
    // Time for the text to rest and be kept.
    await sleep(1000);

    const ended = await killWebProcess(program);
    assert.ok(
      await eventually(() => pageLoads(program.trace) === 2, 30000),
      "the page was not loaded again",
    );
    const [replacement] = webProcesses(program.pid);
    assert.ok(replacement && replacement !== ended, "no new web process");
    assert.ok(isAlive(program.pid));
    await sleep(500);

    let copied = "";
    assert.ok(
      await eventually(
        async () => (copied = await copyFrom(program.id, rects.input)) === "typed before the crash",
        15000,
        500,
      ),
      `the input holds ${JSON.stringify(copied)}`,
    );
    // Copy & Hide from the input: the clipboard then holds the output.
    await xdotool("key", "--clearmodifiers", "ctrl+Return");
    assert.ok(
      await eventually(async () => (await clipboardText()) === "Typed Before The Crash", 5000),
      `the clipboard holds ${JSON.stringify(await clipboardText())}`,
    );
  },
);

test(
  "a page that keeps ending is not loaded in a loop: the window says so and the program lives on",
  { timeout: 180000 },
  async (t) => {
    const program = await launch(t, "again");
    for (let loads = 1; loads <= 3; loads += 1) {
      await killWebProcess(program);
      assert.ok(
        await eventually(() => pageLoads(program.trace) === loads + 1, 30000),
        `the page was not loaded again after end ${loads}`,
      );
    }
    await killWebProcess(program);
    // The message needs a web process of its own, without the page.
    assert.ok(await eventually(() => webProcesses(program.pid).length === 1, 30000));
    await sleep(3000);
    assert.equal(pageLoads(program.trace), 4);
    assert.ok(isAlive(program.pid));
    await clickAt(program.id, { x: 400, y: 300 });
    await xdotool("key", "--clearmodifiers", "ctrl+a");
    await xdotool("key", "--clearmodifiers", "ctrl+c");
    assert.ok(
      await eventually(
        async () =>
          (await clipboardText()).trim() ===
          "VornText's page stopped working several times in a row, so it was not started again. Quit VornText from its tray icon's menu and start it again.",
        5000,
      ),
      `the window says: ${await clipboardText()}`,
    );
  },
);

test(
  "steady typing, 40 ms a key, is kept as it goes: a crash right after it loses at most a moment's keys",
  { timeout: 120000 },
  async (t) => {
    const program = await launch(t, "steady");
    await typeUntilHeld(program, "x");
    const typed = "steady typing at forty milliseconds a key that never rests until the page ends "
      .repeat(2)
      .slice(0, 110);
    await clickAt(program.id, rects.input);
    await xdotool("key", "--clearmodifiers", "ctrl+a");
    await xdotool("type", "--delay", "40", typed);
    const recovered = await crashAndReadInput(t, program);
    const back = typed.startsWith(recovered) ? recovered.length : 0;
    t.diagnostic(`typed ${typed.length} characters, ${back} came back`);
    assert.ok(typed.startsWith(recovered), `the input holds ${JSON.stringify(recovered)}`);
    // The page keeps its input at least every 300 ms (8 keys here); the bound leaves room for a
    // loaded machine, where the last keys may still wait in the queue when the process ends.
    assert.ok(recovered.length >= 80, `only ${recovered.length} of 110 characters came back`);
  },
);

test(
  "a crash just after a summon brings back the summoned text, not the draft it replaced",
  { timeout: 120000 },
  async (t) => {
    const program = await launch(t, "summon");
    await typeUntilHeld(program, "old draft before summon");
    await sleep(1000);
    await xdotool("key", "--clearmodifiers", "ctrl+Return");
    assert.ok(
      await eventually(async () => (await clipboardText()) === "Old Draft Before Summon", 5000),
    );
    assert.ok(await eventually(async () => !(await viewable(program.id)), 5000), "not hidden");
    const owner = await ownClipboard("new text on the clipboard");
    t.after(() => owner.stop());
    const before = traceLines(program.trace).length;
    await xdotool("key", "ctrl+space");
    // The summon reads the clipboard after it showed and focused the window; the process ends
    // 150 ms after the host sent the page its text, well within the page's keeping pause.
    const answered = () => {
      const lines = traceLines(program.trace).slice(before);
      const focus = lines.findIndex((line) => line.endsWith(" answered plugin:window|set_focus"));
      return (
        focus >= 0 &&
        lines
          .slice(focus)
          .some((line) => line.endsWith(" answered plugin:clipboard-manager|read_text"))
      );
    };
    assert.ok(await eventually(answered, 10000, 5), "the summon did not read the clipboard");
    await sleep(150);
    const recovered = await crashAndReadInput(t, program);
    assert.equal(recovered, "new text on the clipboard");
    await xdotool("key", "--clearmodifiers", "ctrl+Return");
    assert.ok(
      await eventually(async () => (await clipboardText()) === "New Text On The Clipboard", 5000),
      `the clipboard holds ${JSON.stringify(await clipboardText())}`,
    );
  },
);

test(
  "a save dialog open when the web process ends closes with its page, and the reloaded page saves",
  { timeout: 150000 },
  async (t) => {
    const program = await launch(t, "dialog");
    await typeIntoInput(program, "saved after the crash");
    await pressSaveAs(program);
    assert.ok(
      await eventually(async () => (await saveDialogs()).length > 0, 15000),
      "no save dialog",
    );

    await killWebProcess(program);
    assert.ok(
      await eventually(() => pageLoads(program.trace) === 2, 30000),
      "the page was not loaded again",
    );
    // Its answer would go to the page that has gone.
    assert.ok(
      await eventually(async () => (await saveDialogs()).length === 0, 15000),
      "the save dialog of the page that ended is still open",
    );

    // The texts come back, and Save As of the new page writes the file.
    assert.ok(
      await eventually(
        async () => (await copyFrom(program.id, rects.input)) === "saved after the crash",
        15000,
        500,
      ),
      "the input did not come back",
    );
    const target = path.join(traceDir, "after-the-crash.txt");
    await pressSaveAs(program);
    const [dialog] = await eventually(async () => {
      const found = await saveDialogs();
      return found.length > 0 ? found : null;
    }, 15000);
    assert.ok(dialog, "no save dialog after the reload");
    await sleep(500); // mapped is not yet ready for keys
    await xdotool("windowfocus", "--sync", dialog);
    await xdotool("key", "--clearmodifiers", "ctrl+a");
    await xdotool("type", "--delay", "10", target);
    await sleep(200);
    await xdotool("key", "Delete");
    await xdotool("key", "--clearmodifiers", "Return");
    assert.ok(await eventually(() => existsSync(target), 15000), "nothing was saved");
    assert.equal(readFileSync(target, "utf8"), "Saved After The Crash");
  },
);
