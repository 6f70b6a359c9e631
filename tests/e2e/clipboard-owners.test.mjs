// The clipboard as other programs may hand it over: an owner that never answers, one that hands
// over an endless text, texts over the program's limit of 512 KB, and the page writing one. The
// program answers each read in time, takes no more than it can use, and a new owner's text is
// read at once.
import { spawn } from "node:child_process";
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { endProcess, isAlive, startProgram } from "./lib/program.mjs";
import { invokeInPage } from "./lib/bridge.mjs";
import { INPUT, startWorkspace } from "./lib/workspace.mjs";
import {
  clipboardText,
  eventually,
  ownClipboard,
  sleep,
  startXClipboardOwner,
  summonUntilShown,
  viewable,
} from "./lib/desktop.mjs";
import { findWindows } from "./lib/x11.mjs";

const TOO_LARGE = "Text too large: VornText works on texts up to 512 KB.";
const SILENT = "The program that holds the clipboard did not hand over its text in time";

const value = (driver, selector) =>
  driver.executeScript("return document.querySelector(arguments[0])?.value ?? null", selector);

describe("clipboard reads and writes through the bridge", () => {
  let program;
  before(async () => {
    program = await startProgram();
    await program.driver.wait(
      () =>
        program.driver.executeScript("return document.querySelector('.custom-titlebar') !== null"),
      15000,
    );
  });
  after(() => program?.quit());
  const read = (args = {}) =>
    invokeInPage(program.driver, "plugin:clipboard-manager|read_text", args);

  test(
    "an owner that never answers gets an error in time; a new owner's text is read at once, even by a read already waiting",
    { timeout: 25000 },
    async (t) => {
      const silent = await startXClipboardOwner("silent");
      t.after(silent.stop);
      assert.deepEqual(await read(), { ok: false, error: SILENT });

      const waiting = read();
      await sleep(300);
      // Not through a helper that reads the clipboard to check: that read would hang on the
      // silent owner as well.
      const next = spawn("xsel", ["-b", "-i", "--nodetach"], {
        stdio: ["pipe", "ignore", "ignore"],
      });
      t.after(() => endProcess(next.pid));
      next.stdin.end("the next owner's text");
      assert.deepEqual(await waiting, { ok: true, value: "the next owner's text" });
      assert.deepEqual(await read(), { ok: true, value: "the next owner's text" });
    },
  );

  test(
    "an owner that hands over an endless text: the text is too large, its start is still seen, and the program goes on",
    { timeout: 25000 },
    async (t) => {
      const endless = await startXClipboardOwner("endless");
      t.after(endless.stop);
      assert.deepEqual(await read(), { ok: false, error: TOO_LARGE });
      const start = await read({ limit: 20 });
      assert.equal(start.ok, true);
      assert.equal(start.value.start, "endless text endless");
      assert.equal(start.value.cut, true);
      assert.ok(isAlive(program.pid));
      const next = await ownClipboard("after the endless one");
      t.after(next.stop);
      assert.deepEqual(await read(), { ok: true, value: "after the endless one" });
    },
  );

  test(
    "texts up to 512 KB of UTF-8 are read whole, longer ones are refused",
    { timeout: 30000 },
    async (t) => {
      const cases = [
        ["ü".repeat(262144), { ok: true, value: "ü".repeat(262144) }], // 524,288 bytes
        ["ü".repeat(262144) + "!", { ok: false, error: TOO_LARGE }], // 524,289 bytes
        ["a".repeat(3 * 1024 * 1024), { ok: false, error: TOO_LARGE }],
      ];
      for (const [text, expected] of cases) {
        const owner = await ownClipboard(text);
        t.after(owner.stop);
        assert.deepEqual(await read(), expected, `a text of ${Buffer.byteLength(text)} bytes`);
        // The owner still serves other programs, whole, once the program has taken what it uses
        // (one at a time: the page's watch may be reading).
        assert.ok(
          await eventually(async () => (await clipboardText().catch(() => "")) === text, 10000),
          "the owner no longer hands its text over",
        );
        await owner.stop();
      }
    },
  );

  test(
    "write_text takes texts up to 4 MB of UTF-8, what a tool makes of a 512 KB text, and refuses longer ones",
    { timeout: 60000 },
    async () => {
      const write = (text) =>
        invokeInPage(program.driver, "plugin:clipboard-manager|write_text", { text });
      const refused = {
        ok: false,
        error: "Text too large for the clipboard: VornText copies texts up to 4 MB.",
      };
      const most = "ü".repeat(2097152);
      assert.deepEqual(await write(most), { ok: true, value: null });
      assert.equal(await clipboardText(), most);
      assert.deepEqual(await write(most + "!"), refused);
      assert.deepEqual(await write("x".repeat(12 * 1024 * 1024)), refused);
      assert.equal(await clipboardText(), most, "a refused text changed the clipboard");
    },
  );
});

test(
  "a summon while a silent owner holds the clipboard takes the next owner's text at once",
  { timeout: 90000 },
  async (t) => {
    const { driver, pid } = await startWorkspace(t);
    const [id] = await findWindows(pid);
    await driver.executeScript(
      "setTimeout(() => document.querySelector('.titlebar-btn.close-btn').click(), 0)",
    );
    assert.ok(await eventually(async () => !(await viewable(id))), "the window was not hidden");
    const silent = await startXClipboardOwner("silent");
    t.after(silent.stop);

    const shown = await summonUntilShown(id);
    assert.ok(shown, "the summon key did not show the window");
    await sleep(1000); // the press's read of the clipboard waits on the silent owner
    const next = spawn("xsel", ["-b", "-i", "--nodetach"], { stdio: ["pipe", "ignore", "ignore"] });
    t.after(() => endProcess(next.pid));
    next.stdin.end("the text copied after the press");
    assert.ok(
      await eventually(
        async () => (await value(driver, INPUT)) === "the text copied after the press",
        10000,
      ),
      `the input holds ${JSON.stringify(await value(driver, INPUT))}`,
    );
  },
);

test(
  "the /vorn watch sees a new owner's command at once while a silent owner held the clipboard",
  { timeout: 90000 },
  async (t) => {
    const log = process.env.VORNTEXT_TEST_NOTIFY_LOG;
    assert.ok(log, "runs inside scripts/desktop-session.sh");
    const bodies = () =>
      readFileSync(log, "utf8")
        .split("\n")
        .filter(Boolean)
        .map((line) => JSON.parse(line))
        .filter((record) => record.title === "VornText Background")
        .map((record) => record.body);
    const before = bodies().length;
    await startWorkspace(t);
    const silent = await startXClipboardOwner("silent");
    t.after(silent.stop);
    await sleep(1500); // a look of the watch waits on the silent owner
    const next = spawn("xsel", ["-b", "-i", "--nodetach"], { stdio: ["pipe", "ignore", "ignore"] });
    t.after(() => endProcess(next.pid));
    next.stdin.end("/vorn translate this");
    assert.ok(
      await eventually(() => bodies().length > before, 6000),
      "no notification for the new owner's command",
    );
    assert.deepEqual(bodies().slice(before), [
      "Command recognized: translate this. Processing natively!",
    ]);
  },
);
