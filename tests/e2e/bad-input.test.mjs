// The host against odd and hostile input met as a user or another program would bring it: huge and
// odd clipboards, floods of requests from page code, files that are not files, a runtime folder that
// cannot be written, desktop services that are missing.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { promisify } from "node:util";
import { readFileSync } from "node:fs";
import { mkdtemp, readFile, readdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { By } from "selenium-webdriver";
import { endProcess, isAlive, launchProgram, startProgram } from "./lib/program.mjs";
import {
  clipboardText,
  eventually,
  ownClipboard,
  sleep,
  startWindowManager,
} from "./lib/desktop.mjs";
import { choosePath, dialogWindow, dialogWindows, keys } from "./lib/dialogs.mjs";
import { findWindows } from "./lib/x11.mjs";
import { INPUT, OUTPUT, startWorkspace } from "./lib/workspace.mjs";

const run = promisify(execFile);
const NOTIFY_LOG = process.env.VORNTEXT_TEST_NOTIFY_LOG;

const notifications = () =>
  readFileSync(NOTIFY_LOG, "utf8")
    .split("\n")
    .filter(Boolean)
    .map((line) => JSON.parse(line));

// Calls the bridge from the page with arguments that the page builds itself (`build` is the source
// of a function giving [command, args] pairs), so that nothing large crosses WebDriver. Resolves
// to the answers in order: {ok, value} or {ok, error}.
// Starts the calls that `build` gives without waiting for them; answersOf(driver, key) reads their
// answers so far (null where none came yet).
function beginInPage(driver, key, build) {
  return driver.executeScript(
    `const key = arguments[0];
     const calls = (${build})();
     const answers = ((window.__badInput ??= {})[key] = new Array(calls.length).fill(null));
     calls.forEach(([cmd, args], index) => {
       const id = "bad-input-begun." + key + "." + index + "." + Math.random().toString(36).slice(2);
       const listener = (event) => {
         const detail = event.detail;
         if (typeof detail !== "string" || detail.slice(1, detail.indexOf(":")) !== id) return;
         document.removeEventListener("vorntext:answer", listener);
         const text = detail.slice(detail.indexOf(":") + 1);
         answers[index] = detail[0] === "1"
           ? { ok: true, value: text === "" ? null : JSON.parse(text) }
           : { ok: false, error: text };
       };
       document.addEventListener("vorntext:answer", listener);
       document.dispatchEvent(new CustomEvent("vorntext:invoke", {
         detail: id + ":" + JSON.stringify({ cmd, args }),
         cancelable: true,
       }));
     });`,
    key,
  );
}

const answersOf = (driver, key) =>
  driver.executeScript("return window.__badInput[arguments[0]]", key);

async function invokeBuilt(driver, build) {
  // Large texts take their time on a loaded machine.
  await driver.manage().setTimeouts({ script: 60000 });
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const calls = (${build})();
     const answers = new Array(calls.length);
     let open = calls.length;
     calls.forEach(([cmd, args], index) => {
       const id = "bad-input." + index + "." + Math.random().toString(36).slice(2);
       const listener = (event) => {
         const detail = event.detail;
         if (typeof detail !== "string") return;
         const colon = detail.indexOf(":");
         if (detail.slice(1, colon) !== id) return;
         document.removeEventListener("vorntext:answer", listener);
         const text = detail.slice(colon + 1);
         answers[index] = detail[0] === "1"
           ? { ok: true, value: text === "" ? null : JSON.parse(text) }
           : { ok: false, error: text };
         if (--open === 0) done(answers);
       };
       document.addEventListener("vorntext:answer", listener);
       document.dispatchEvent(new CustomEvent("vorntext:invoke", {
         detail: id + ":" + JSON.stringify({ cmd, args }),
         cancelable: true,
       }));
     });`,
  );
}

test(
  "a notification too large for the bus is refused or shown cut, and the program lives on",
  { timeout: 120000 },
  async (t) => {
    const program = await startProgram();
    t.after(program.quit);
    const { driver, pid } = program;
    const before = notifications().length;
    const notify = (megabytes) =>
      invokeBuilt(
        driver,
        `() => [["plugin:notification|notify", { options: {
           title: "T".repeat(300),
           body: "Command recognized: " + "x".repeat(${megabytes} * 1024 * 1024) + ". Processing natively!",
         } }]]`,
      );
    // More than the session bus carries in one message never leaves the page.
    const [refused] = await notify(48);
    assert.deepEqual(refused, {
      ok: false,
      error: "The message is too large for the VornText host: at most 16 MiB",
    });
    // The largest the page may send is still far more than a notification shows.
    const [answer] = await notify(15);
    assert.deepEqual(answer, { ok: true, value: null });
    const [shown] = await eventually(() => {
      const arrived = notifications().slice(before);
      return arrived.length > 0 && arrived;
    }, 10000);
    assert.equal(shown.title, `${"T".repeat(249)}\u2026`);
    assert.equal(shown.body, `Command recognized: ${"x".repeat(2000 - 21)}\u2026`);
    assert.ok(isAlive(pid), "the program ended");
    const [after] = await invokeBuilt(
      driver,
      `() => [["plugin:notification|notify", { options: { title: "still here", body: "" } }]]`,
    );
    assert.deepEqual(after, { ok: true, value: null });
  },
);

test(
  "a flood of notifications shows its first few and its latest",
  { timeout: 60000 },
  async (t) => {
    const program = await startProgram();
    t.after(program.quit);
    const { driver } = program;
    const before = notifications().length;
    const answers = await invokeBuilt(
      driver,
      `() => Array.from({ length: 3000 }, (_, i) =>
         ["plugin:notification|notify", { options: { title: "flood", body: "n" + i } }])`,
    );
    const shown = answers.filter((answer) => answer.ok).length;
    assert.ok(shown >= 5 && shown <= 10, `${shown} of 3000 shown`);
    assert.deepEqual(answers.at(-1), { ok: true, value: null });
    for (const answer of answers.filter((one) => !one.ok)) {
      assert.equal(answer.error, "The notification was not shown: a newer one took its place");
    }
    const bodies = notifications()
      .slice(before)
      .filter((record) => record.title === "flood")
      .map((record) => record.body);
    assert.deepEqual(bodies.slice(0, 5), ["n0", "n1", "n2", "n3", "n4"]);
    assert.equal(bodies.at(-1), "n2999");
    assert.equal(bodies.length, shown);
  },
);

// The same long one-line text in the test and in the page.
const LONG_LINE = "abcdefghij".repeat(524288);
const LONG_LINE_SOURCE = "'abcdefghij'.repeat(524288)";

test(
  "a 5 MB one-line text: every overlapping read is told it is too large, and its owner keeps it",
  { timeout: 120000 },
  async (t) => {
    const text = LONG_LINE;
    const owner = await ownClipboard(text);
    t.after(owner.stop);
    // The page's own watch reads every second, the summon-like reads come on top of it.
    const { driver } = await startWorkspace(t);
    await driver.manage().setTimeouts({ script: 60000 });
    const answers = await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const expected = ${LONG_LINE_SOURCE};
       const read = () => new Promise((resolve) => {
         const id = "bad-input-read." + Math.random().toString(36).slice(2);
         const listener = (event) => {
           const detail = event.detail;
           if (typeof detail !== "string" || detail.slice(1, detail.indexOf(":")) !== id) return;
           document.removeEventListener("vorntext:answer", listener);
           const body = detail.slice(detail.indexOf(":") + 1);
           if (detail[0] !== "1") return resolve({ ok: false, error: body });
           const value = JSON.parse(body);
           resolve({ ok: true, length: value?.length ?? -1, whole: value === expected });
         };
         document.addEventListener("vorntext:answer", listener);
         document.dispatchEvent(new CustomEvent("vorntext:invoke", {
           detail: id + ":" + JSON.stringify({ cmd: "plugin:clipboard-manager|read_text", args: {} }),
           cancelable: true,
         }));
       });
       const first = [read(), read(), read()];
       setTimeout(() => Promise.all([...first, read(), read(), read()]).then(done), 300);`,
    );
    // Over the program's limit of 512 KB: it takes no more than it can use.
    assert.deepEqual(
      answers,
      new Array(6).fill({
        ok: false,
        error: "Text too large: VornText works on texts up to 512 KB.",
      }),
    );
    assert.ok(isAlive(owner.pid), "the clipboard's owner died");
    // The owner hands its text over to one program at a time: the page's watch may be reading.
    assert.ok(
      await eventually(async () => (await clipboardText()) === text, 10000),
      "the clipboard lost its text",
    );
  },
);

test("a NUL on the clipboard does not cut the text", { timeout: 120000 }, async (t) => {
  const owner = await ownClipboard("before\u0000after\u0000");
  t.after(owner.stop);
  const program = await startProgram();
  t.after(program.quit);
  const [answer] = await invokeBuilt(
    program.driver,
    `() => [["plugin:clipboard-manager|read_text", {}]]`,
  );
  assert.deepEqual(answer, { ok: true, value: "before\u0000after" });
});

test(
  "a large text that stays on the clipboard is fetched from its owner once, not every second",
  { timeout: 120000 },
  async (t) => {
    const text = "0123456789".repeat(1024 * 1024);
    // The owner serves four transfers, then leaves: one is the check that it owns the clipboard.
    const owner = await ownClipboard(text, "text", { loops: 4 });
    t.after(owner.stop);

    const { driver } = await startWorkspace(t);
    // Seven ticks of the page's watch, and two whole reads.
    await sleep(7000);
    const answers = await invokeBuilt(
      driver,
      `() => [["plugin:clipboard-manager|read_text", {}], ["plugin:clipboard-manager|read_text", {}]]`,
    );
    // Over the program's limit of 512 KB, so the answer is that it is too large.
    assert.deepEqual(answers, [
      { ok: false, error: "Text too large: VornText works on texts up to 512 KB." },
      { ok: false, error: "Text too large: VornText works on texts up to 512 KB." },
    ]);
    assert.ok(isAlive(owner.pid), "the owner was asked for its text more than three times");

    // A new text is read anew.
    const next = await ownClipboard("the next text");
    t.after(next.stop);
    const [after] = await invokeBuilt(driver, `() => [["plugin:clipboard-manager|read_text", {}]]`);
    assert.deepEqual(after, { ok: true, value: "the next text" });
  },
);

test(
  "a command copied with a huge text behind it raises one short notification",
  { timeout: 120000 },
  async (t) => {
    const before = notifications().length;
    const owner = await ownClipboard(`  /vorn ${"y".repeat(48 * 1024 * 1024)}`);
    t.after(owner.stop);
    const program = await startProgram();
    t.after(program.quit);
    const background = () =>
      notifications()
        .slice(before)
        .filter((one) => one.title === "VornText Background");
    const shown = await eventually(() => background().length > 0 && background(), 30000, 200);
    assert.deepEqual(
      shown.map((one) => one.body),
      [`Command recognized: ${"y".repeat(994)}\u2026. Processing natively!`],
    );
    await sleep(3000);
    assert.equal(background().length, 1);
    assert.ok(isAlive(program.pid), "the program ended");
  },
);

test(
  "one dialog at a time: requests while one is open are refused, and the open one still answers",
  { timeout: 90000 },
  async (t) => {
    const program = await startProgram();
    t.after(program.quit);
    const { driver, pid } = program;
    const main = await findWindows(pid);
    await beginInPage(
      driver,
      "first",
      `() => [["plugin:dialog|message", { message: "First", title: "One Dialog" }]]`,
    );
    const first = await dialogWindow("One Dialog", main);
    const refused = await invokeBuilt(
      driver,
      `() => [
         ...Array.from({ length: 50 }, () => ["plugin:dialog|message", { message: "More", title: "One Dialog" }]),
         ...Array.from({ length: 10 }, () => ["plugin:dialog|open", { options: { title: "One Dialog" } }]),
         ["plugin:dialog|save", { options: { title: "One Dialog" } }],
       ]`,
    );
    for (const answer of refused) {
      assert.deepEqual(answer, { ok: false, error: "Another dialog is open: answer it first" });
    }
    assert.deepEqual(await dialogWindows("One Dialog"), [first]);
    assert.deepEqual(await answersOf(driver, "first"), [null]);

    await keys(first, "Return");
    assert.deepEqual(await eventually(async () => (await answersOf(driver, "first"))[0]), {
      ok: true,
      value: true,
    });
    // Once it is answered, the next one may open.
    await beginInPage(
      driver,
      "second",
      `() => [["plugin:dialog|message", { message: "Second", title: "One Dialog" }]]`,
    );
    await keys(await dialogWindow("One Dialog", main), "Escape");
    assert.deepEqual(await eventually(async () => (await answersOf(driver, "second"))[0]), {
      ok: true,
      value: false,
    });
  },
);

// The centre of a control of the main view, in window coordinates.
async function centre(driver, xpath) {
  const rect = await (await driver.findElement(By.xpath(xpath))).getRect();
  return [Math.round(rect.x + rect.width / 2), Math.round(rect.y + rect.height / 2)];
}

const clickAt = (windowId, [x, y]) =>
  run("xdotool", ["mousemove", "--window", windowId, x, y, "click", "1"].map(String));

test(
  "Load File refuses a FIFO with a clear message, and nothing is loaded",
  { timeout: 120000 },
  async (t) => {
    const folder = await mkdtemp(path.join(tmpdir(), "vorntext-load-"));
    t.after(() => rm(folder, { recursive: true, force: true }));
    const fifo = path.join(folder, "pipe.txt");
    await run("mkfifo", [fifo]);

    // Where the controls are, from a driven start (which also leaves the onboarding done).
    const driven = await startWorkspace(t);
    const loadButton = await centre(driven.driver, "//button[normalize-space(.)='Load File']");
    const copyButton = await centre(driven.driver, "//button[normalize-space(.)='Copy']");
    await driven.quit();

    // Under WebDriver the web view answers file inputs itself: the user's program runs plain.
    const manager = await startWindowManager();
    t.after(manager.stop);
    const program = launchProgram();
    t.after(program.stop);
    const [main] = await findWindows(program.pid);
    // The plain start may lay the page out a few pixels off the driven one: try around the spot.
    let tries = 0;
    const opened = await eventually(
      async () => {
        const [x, y] = loadButton;
        await clickAt(main, [x, y + [0, -8, 8, -16, 16][tries++ % 5]]);
        return (await dialogWindows("Open File")).length > 0;
      },
      60000,
      1000,
    );
    assert.ok(opened, "Load File opened no chooser");
    await choosePath(await dialogWindow("Open File"), fifo);
    await keys(await dialogWindow("VornText", [main]), "Return");
    assert.ok(
      await eventually(async () => (await dialogWindows("VornText")).every((id) => id === main)),
    );

    // Nothing was loaded: there is no output for the user to copy.
    const marker = await ownClipboard("nothing copied");
    t.after(marker.stop);
    await clickAt(main, copyButton);
    await sleep(1000);
    assert.equal(await clipboardText(), "nothing copied");
    assert.ok(isAlive(program.pid));
  },
);

test(
  "downloads come only from a save the user started, one for each",
  { timeout: 120000 },
  async (t) => {
    const work = await mkdtemp(path.join(tmpdir(), "vorntext-downloads-"));
    const downloads = path.join(work, "Fetched");
    const userDirs = path.join(process.env.XDG_CONFIG_HOME, "user-dirs.dirs");
    await writeFile(userDirs, `XDG_DOWNLOAD_DIR="${downloads}"\n`);
    t.after(() => rm(userDirs, { force: true }));
    t.after(() => rm(work, { recursive: true, force: true }));
    // Downloads land in the default download folder: VornText under the desktop's download folder.
    const landing = path.join(downloads, "VornText");
    const listed = () => readdir(landing).catch(() => []);

    const { driver } = await startWorkspace(t);
    const scripted = (name) =>
      driver.executeScript(
        `for (let i = 0; i < 20; i += 1) {
           const url = URL.createObjectURL(new Blob(["scripted " + i], { type: "text/plain" }));
           const link = document.createElement("a");
           link.href = url;
           link.download = arguments[0];
           document.body.appendChild(link);
           link.click();
           link.remove();
         }
         const frame = document.createElement("iframe");
         frame.src = URL.createObjectURL(new Blob(["framed"], { type: "application/octet-stream" }));
         document.body.appendChild(frame);`,
        name,
      );
    await scripted("VornText_title.txt");
    await sleep(3000);
    assert.deepEqual(await listed(), []);

    // The page's own Save As, whose write fails: its fallback downloads, once.
    await driver.findElement(By.css(INPUT)).sendKeys("the quick brown fox");
    await driver.wait(
      async () =>
        (await driver.executeScript(
          "return document.querySelector(arguments[0]).value",
          OUTPUT,
        )) === "The Quick Brown Fox",
      10000,
    );
    await driver.findElement(By.xpath("//button[normalize-space(.)='Save As']")).click();
    const dialog = await dialogWindow("Save File");
    await keys(dialog, "ctrl+a");
    // No file can be made in /proc, whoever asks.
    await run("xdotool", ["type", "--delay", "10", "/proc/VornText_title.txt"]);
    await run("xdotool", ["key", "Return"]);
    const file = path.join(landing, "VornText_title.txt");
    assert.ok(
      await eventually(() => readFile(file, "utf8").catch(() => null), 15000),
      "the fallback did not download",
    );
    assert.equal(await readFile(file, "utf8"), "The Quick Brown Fox");

    await scripted("VornText_title.txt");
    await sleep(3000);
    assert.deepEqual(await listed(), ["VornText_title.txt"]);
  },
);

test(
  "a notification server that never answers does not stall the window",
  { timeout: 120000 },
  async (t) => {
    // A bus of this test's own, where the notification server takes calls and never answers.
    const busDir = await mkdtemp(path.join(tmpdir(), "vorntext-frozen-bus-"));
    t.after(() => rm(busDir, { recursive: true, force: true }));
    await writeFile(
      path.join(busDir, "bus.conf"),
      `<busconfig>
  <type>session</type>
  <listen>unix:path=${busDir}/bus</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`,
    );
    const bus = spawn(
      "dbus-daemon",
      ["--nofork", `--config-file=${path.join(busDir, "bus.conf")}`, "--print-address=1"],
      { stdio: ["ignore", "pipe", "ignore"] },
    );
    t.after(() => endProcess(bus.pid));
    const address = await new Promise((resolve) => {
      let text = "";
      bus.stdout.on("data", (chunk) => {
        text += chunk;
        if (text.includes("\n")) resolve(text.split("\n")[0]);
      });
    });
    const frozen = spawn(
      "/usr/bin/python3",
      [
        "-c",
        [
          "import time, dbus, dbus.service",
          "from dbus.mainloop.glib import DBusGMainLoop",
          "from gi.repository import GLib",
          "DBusGMainLoop(set_as_default=True)",
          "bus = dbus.SessionBus()",
          "class Frozen(dbus.service.Object):",
          "    @dbus.service.method('org.freedesktop.Notifications', in_signature='', out_signature='as')",
          "    def GetCapabilities(self):",
          "        time.sleep(3600)",
          "Frozen(bus, '/org/freedesktop/Notifications')",
          "name = dbus.service.BusName('org.freedesktop.Notifications', bus)",
          "GLib.MainLoop().run()",
        ].join("\n"),
      ],
      { env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address }, stdio: "ignore" },
    );
    t.after(() => endProcess(frozen.pid));
    await eventually(async () => {
      const { stdout } = await run("gdbus", [
        "call",
        "--address",
        address,
        "--dest",
        "org.freedesktop.DBus",
        "--object-path",
        "/org/freedesktop/DBus",
        "--method",
        "org.freedesktop.DBus.NameHasOwner",
        "org.freedesktop.Notifications",
      ]).catch(() => ({ stdout: "" }));
      return stdout.includes("true");
    }, 10000);

    const program = await startProgram({ env: { DBUS_SESSION_BUS_ADDRESS: address } });
    t.after(program.quit);
    const { driver } = program;
    await beginInPage(
      driver,
      "frozen",
      `() => [["plugin:notification|notify", { options: { title: "t", body: "b" } }]]`,
    );
    // The window goes on answering while the notification waits for its server.
    const [written] = await invokeBuilt(
      driver,
      `() => [["plugin:clipboard-manager|write_text", { text: "still answering" }]]`,
    );
    assert.deepEqual(written, { ok: true, value: null });
    assert.deepEqual(await answersOf(driver, "frozen"), [null]);
  },
);
