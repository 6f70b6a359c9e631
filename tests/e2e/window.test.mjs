// The window "main" as the user meets it: title, size, frame, the page inside, storage that
// persists, and a page that stays on the program's own origin.
import { test } from "node:test";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import assert from "node:assert/strict";
import { mkdtemp, rm, stat } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { PAGE_URL, launchProgram, startProgram } from "./lib/program.mjs";
import { eventually, viewable, windowPosition } from "./lib/desktop.mjs";
import { invokeInPage } from "./lib/bridge.mjs";
import { OUTPUT, setInputText, startWorkspace } from "./lib/workspace.mjs";
import { findWindows, iconSize, imageSpread, motifHints, windowInfo } from "./lib/x11.mjs";

const MOTIF_HINTS_DECORATIONS = 2;
const run = promisify(execFile);

async function pageRendered(driver) {
  await driver.wait(
    () => driver.executeScript("return document.querySelector('#root')?.childElementCount > 0"),
    10000,
    "the page rendered nothing into #root",
  );
}

for (const args of [[], ["--minimized"]]) {
  test(
    `the window shows the page, framed as configured (arguments: ${JSON.stringify(args)})`,
    { timeout: 90000 },
    async (t) => {
      const program = await startProgram({ args });
      t.after(program.quit);
      const { driver, pid } = program;

      assert.equal(await driver.getCurrentUrl(), PAGE_URL);
      await pageRendered(driver);
      assert.ok(
        (await driver.executeScript("return document.querySelector('#root').textContent")).length >
          0,
      );

      assert.ok(pid > 0, "the program's process was not found");
      const windows = await findWindows(pid);
      assert.equal(windows.length, 1);

      const shots = await mkdtemp(path.join(tmpdir(), "vorntext-shot-"));
      t.after(() => rm(shots, { recursive: true, force: true }));
      const shot = path.join(shots, "window.png");
      // The window is see-through: without a compositor those parts come out black, as would
      // dark text. A white backdrop behind the page shows whatever the page itself paints.
      await driver.executeScript("document.documentElement.style.background = 'white'");
      // The window's pixels as the X server shows them, not WebDriver's screenshot: that waits
      // for the engine's next drawn frame, and drawing without compositing the engine draws
      // none while the page stands still (on a busy machine the request came after the last
      // frame and never answered). Painting may trail the DOM by a frame or two.
      let spread = 0;
      for (let attempt = 0; attempt < 25 && spread === 0; attempt += 1) {
        if (attempt > 0) await new Promise((resolve) => setTimeout(resolve, 200));
        await run("import", ["-window", String(windows[0]), shot], { timeout: 20000 });
        spread = await imageSpread(shot);
      }
      assert.ok(spread > 0, "the window shows nothing");

      const info = await windowInfo(windows[0]);
      assert.deepEqual(
        { width: info.width, height: info.height, viewable: info.viewable },
        { width: 800, height: 600, viewable: true },
      );
      assert.equal(info.depth, 32, "the window has no alpha channel");
      const hints = await motifHints(windows[0]);
      assert.ok(hints && hints[0] & MOTIF_HINTS_DECORATIONS, "no decoration hint");
      assert.equal(hints[2], 0, "the window asks for decorations");
      assert.deepEqual(
        await iconSize(windows[0]),
        [32, 32],
        "the window has not the program's icon",
      );
    },
  );
}

// The session's screen is 1280 x 1024. The window's 800 x 600 are logical pixels: a scale of 2
// or 3 would make it larger than the screen.
test(
  "the window fits the 1280 x 1024 screen at any scale, and keeps 800 x 600 where that fits",
  { timeout: 120000 },
  async (t) => {
    const seen = {};
    for (const scale of ["1", "2", "3"]) {
      const program = launchProgram({ env: { GDK_SCALE: scale } });
      t.after(program.stop);
      const [id] = await findWindows(program.pid);
      assert.ok(id, `no window at scale ${scale}`);
      const { width, height } = await windowInfo(id);
      const { x, y } = await windowPosition(id);
      seen[scale] = {
        width,
        height,
        inside: x >= 0 && y >= 0 && x + width <= 1280 && y + height <= 1024,
      };
      await program.stop();
    }
    assert.deepEqual(seen, {
      1: { width: 800, height: 600, inside: true },
      2: { width: 1280, height: 1024, inside: true },
      3: { width: 1278, height: 1023, inside: true },
    });
  },
);

test("the page's storage is still there at the next start", { timeout: 90000 }, async (t) => {
  const token = `probe-${process.pid}-${Date.now()}`;
  const first = await startProgram();
  t.after(first.quit);
  await first.driver.executeScript(
    "localStorage.setItem('vorntext_e2e_probe', arguments[0])",
    token,
  );
  await first.quit();

  const dataDir = path.join(process.env.XDG_DATA_HOME, "com.derodiv.vorntext");
  assert.ok((await stat(dataDir)).isDirectory(), `nothing stored under ${dataDir}`);

  const second = await startProgram();
  t.after(second.quit);
  assert.equal(
    await second.driver.executeScript("return localStorage.getItem('vorntext_e2e_probe')"),
    token,
  );
});

test(
  "the page cannot leave the program's origin or open windows",
  { timeout: 90000 },
  async (t) => {
    const program = await startProgram({ pageLoadMs: 2000 });
    t.after(program.quit);
    const { driver, pid } = program;
    await pageRendered(driver);
    // Nothing listens on port 1: were a navigation let through, it would still go nowhere.
    const elsewhere = "http://127.0.0.1:1/";
    await driver.executeScript(
      "window.open(arguments[0]); location.href = arguments[0];",
      elsewhere,
    );
    await driver.executeScript(
      "const frame = document.createElement('iframe'); frame.id = 'probe'; frame.src = arguments[0]; document.body.append(frame);",
      elsewhere,
    );
    await new Promise((resolve) => setTimeout(resolve, 1000));
    assert.equal(await driver.getCurrentUrl(), PAGE_URL);
    // A refused frame keeps no document at all or an empty one, never the other site's.
    const frameShows = await driver.executeScript(`
      const view = document.getElementById("probe").contentWindow;
      if (!view) return "nothing";
      try { return view.location.href; } catch { return "another origin"; }
    `);
    assert.ok(["nothing", "about:blank"].includes(frameShows), frameShows);
    assert.equal((await findWindows(pid)).length, 1);
  },
);

test(
  "the program's scheme serves the page's files with their types",
  { timeout: 90000 },
  async (t) => {
    const program = await startProgram();
    t.after(program.quit);
    const { driver } = program;
    const fetched = await driver.executeAsyncScript(`
    const done = arguments[arguments.length - 1];
    Promise.all(["/favicon.png", "/index.html", "/no/such/page"].map(async (url) => {
      const response = await fetch(url);
      const text = await response.text();
      return [url, response.status, response.headers.get("content-type"), text.includes('id="root"')];
    })).then(done, (error) => done(String(error)));
  `);
    assert.deepEqual(fetched, [
      ["/favicon.png", 200, "image/png", false],
      ["/index.html", 200, "text/html", true],
      ["/no/such/page", 200, "text/html", true],
    ]);
  },
);

// The output editor's box on the window's pixels, [x, y, width, height]: the 800 x 600 window
// stacks the editors, and scrolled to its end it shows the output's top. Less `inset` on every
// side and `right` more on the right.
function outputArea(driver, { inset = 0, right = 0 } = {}) {
  return driver.executeScript(
    `const [selector, inset, right] = arguments;
    document.querySelector('.app-wrapper').scrollTop = 100000;
    const box = document.querySelector(selector).getBoundingClientRect();
    const top = Math.max(0, box.top) + inset;
    const bottom = Math.min(window.innerHeight, box.bottom) - inset;
    return [box.left + inset, top, box.width - 2 * inset - right, bottom - top].map(Math.round);`,
    OUTPUT,
    inset,
    right,
  );
}

// `area` of the X window `id`, grabbed into `file`.
async function grabArea(id, [x, y, width, height], file) {
  await run("import", ["-window", id, "-crop", `${width}x${height}+${x}+${y}`, "+repage", file]);
  return file;
}

// Whether the output editor holds `text` within 5 s.
function outputReads(driver, text) {
  return eventually(
    async () =>
      (await driver.executeScript(`return document.querySelector('${OUTPUT}').value`)) === text,
    5000,
  );
}

// How many pixels of two pictures of the same size differ.
async function differingPixels(a, b) {
  const result = await run("compare", ["-metric", "AE", a, b, "null:"]).catch((error) => error);
  return Number(String(result.stderr).trim().split(/\s/)[0]);
}

test(
  "a text that changed while the window was hidden is what the window shows when it comes back",
  { timeout: 90000 },
  async (t) => {
    const { driver, pid } = await startWorkspace(t);
    const [id] = await findWindows(pid);
    const setInput = (text) => setInputText(driver, text);
    const outputIs = (text) => outputReads(driver, text);
    const shots = await mkdtemp(path.join(tmpdir(), "vorntext-hidden-"));
    t.after(() => rm(shots, { recursive: true, force: true }));
    const area = await outputArea(driver);
    const grab = (name) => grabArea(id, area, path.join(shots, name));
    const changed = async (name) => (await differingPixels(before, await grab(name))) > 300;

    await setInput("the text before hiding");
    assert.ok(await outputIs("The Text Before Hiding"));
    await new Promise((settle) => setTimeout(settle, 1500)); // the main view's entrance is over
    const before = await grab("before.png");

    await invokeInPage(driver, "plugin:window|hide", { label: "main" });
    assert.ok(await eventually(async () => !(await viewable(id)), 5000), "the window did not hide");
    await setInput("another text, written while hidden");
    assert.ok(await outputIs("Another Text, Written While Hidden"));
    await new Promise((settle) => setTimeout(settle, 500));

    await invokeInPage(driver, "plugin:window|show", { label: "main" });
    assert.ok(await eventually(() => viewable(id), 5000), "the window did not show again");
    // The output editor's pixels change from the text of before to the new one, and stay so.
    const shown = await eventually(() => changed("shown.png"), 3000);
    assert.ok(shown, "the window still shows the output from before it was hidden");
    await new Promise((settle) => setTimeout(settle, 500));
    assert.ok(await changed("settled.png"), "the window went back to the output from before");
  },
);

test(
  "a long output goes in as its first lines first, and they are the lines the whole text shows",
  { timeout: 90000 },
  async (t) => {
    const { driver, pid } = await startWorkspace(t);
    const [id] = await findWindows(pid);
    const words = "the quick brown fox jumps over a lazy dog ";
    const text = words.repeat(250).slice(0, 10240);
    const titled = "The Quick Brown Fox Jumps Over A Lazy Dog ".repeat(250).slice(0, 10240);
    await new Promise((settle) => setTimeout(settle, 1500)); // the main view's entrance is over
    // Every text the output editor takes, in order.
    await driver.executeScript(`
      const editor = document.querySelector('${OUTPUT}');
      const value = Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value");
      window.__outputTexts = [];
      Object.defineProperty(editor, "value", {
        configurable: true,
        get() { return value.get.call(this); },
        set(text) { window.__outputTexts.push(String(text)); value.set.call(this, text); },
      });`);
    await setInputText(driver, text);
    assert.ok(await outputReads(driver, titled), "the output never read the whole Title Case text");
    const taken = await driver.executeScript("return window.__outputTexts");
    assert.ok(taken.length >= 2, `the output went in at once (${taken.length} step)`);
    assert.ok(taken[0].length < titled.length / 2, `its first part held ${taken[0].length}`);
    assert.ok(titled.startsWith(taken[0]), "the first part is not the output's beginning");
    assert.equal(taken.at(-1), titled);

    // The output's box inside its rounded border and without its scroll bar, with the first part
    // and with the whole text.
    const area = await outputArea(driver, { inset: 12, right: 16 });
    const shots = await mkdtemp(path.join(tmpdir(), "vorntext-first-lines-"));
    t.after(() => rm(shots, { recursive: true, force: true }));
    const grabWith = async (name, shown) => {
      await driver.executeAsyncScript(
        `const [selector, shown, done] = arguments;
        const editor = document.querySelector(selector);
        Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(editor, shown);
        requestAnimationFrame(() => setTimeout(() => requestAnimationFrame(() => setTimeout(done, 50)), 0));`,
        OUTPUT,
        shown,
      );
      return grabArea(id, area, path.join(shots, name));
    };
    const first = await grabWith("first.png", taken[0]);
    const whole = await grabWith("whole.png", titled);
    assert.equal(await differingPixels(first, whole), 0);
  },
);
