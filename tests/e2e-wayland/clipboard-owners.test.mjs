// The clipboard of a Wayland desktop as other programs may hand it over through the compositor's
// data-control access (scripts/desktop-session.sh --wayland): an owner that keeps the pipe open
// and never writes, and one that writes an endless text. The program answers each read in time,
// reads no more than it can use, and a new owner's text is read at once.
import { spawn } from "node:child_process";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { ROOT, endProcess, isAlive } from "../e2e/lib/program.mjs";
import { invokeInPage } from "../e2e/lib/bridge.mjs";
import { eventually, sleep, startHostileOwner } from "../e2e/lib/desktop.mjs";
import { INPUT, startWorkspace } from "../e2e/lib/workspace.mjs";
import { onWayland, ownClipboard, portal, windowOf } from "../e2e/lib/wayland.mjs";

const skip = onWayland() ? false : "runs inside scripts/desktop-session.sh --wayland";
const TOO_LARGE = "Text too large: VornText works on texts up to 512 KB.";
const SILENT = "The program that holds the clipboard did not hand over its text in time";

// Another Wayland client holding the clipboard and misbehaving ("silent" or "endless").
const hostileOwner = (mode) =>
  startHostileOwner(path.join(ROOT, "build", "vorntext_wl_clipboard_owner"), [], mode);

const value = (driver, selector) =>
  driver.executeScript("return document.querySelector(arguments[0])?.value ?? null", selector);

describe("clipboard reads from misbehaving owners", { skip }, () => {
  const t0 = { after: (fn) => cleanups.push(fn) };
  const cleanups = [];
  let program;
  before(async () => {
    program = await startWorkspace(t0);
  });
  after(async () => {
    for (const cleanup of cleanups.reverse()) await cleanup();
  });
  const read = (args = {}) =>
    invokeInPage(program.driver, "plugin:clipboard-manager|read_text", args);

  test(
    "an owner that never writes gets an error in time; a new owner's text is read at once, even by a read already waiting",
    { timeout: 30000 },
    async (t) => {
      const silent = await hostileOwner("silent");
      t.after(silent.stop);
      assert.deepEqual(await read(), { ok: false, error: SILENT });

      const waiting = read();
      await sleep(300);
      // Not through a helper that reads the clipboard to check: that read would hang on the
      // silent owner as well.
      const next = spawn("wl-copy", ["--foreground", "--type", "text/plain;charset=utf-8"], {
        stdio: ["pipe", "ignore", "ignore"],
      });
      t.after(() => endProcess(next.pid));
      next.stdin.end("the next owner's text");
      assert.deepEqual(await waiting, { ok: true, value: "the next owner's text" });
      assert.deepEqual(await read(), { ok: true, value: "the next owner's text" });
    },
  );

  test(
    "an owner that writes an endless text: the text is too large, its start is still seen, and the program goes on",
    { timeout: 30000 },
    async (t) => {
      const endless = await hostileOwner("endless");
      t.after(endless.stop);
      assert.deepEqual(await read(), { ok: false, error: TOO_LARGE });
      const start = await read({ limit: 5 });
      assert.equal(start.ok, true);
      assert.equal(start.value.start, "xxxxx");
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
      ];
      for (const [text, expected] of cases) {
        const owner = await ownClipboard(text);
        t.after(owner.stop);
        assert.deepEqual(await read(), expected, `a text of ${Buffer.byteLength(text)} bytes`);
        await owner.stop();
      }
    },
  );
});

test(
  "a summon while a silent owner holds the clipboard takes the next owner's text at once",
  { timeout: 90000, skip },
  async (t) => {
    const from = (await portal.calls()).length;
    const { driver, pid } = await startWorkspace(t);
    assert.ok(
      await eventually(async () => {
        const binds = (await portal.calls()).slice(from).filter((c) => c.call === "BindShortcuts");
        return binds.length > 0;
      }, 20000),
      "the summon key was not bound",
    );
    await sleep(1000); // the reloaded page has its channel registered again
    await driver.executeScript(
      "setTimeout(() => document.querySelector('.titlebar-btn.close-btn').click(), 0)",
    );
    assert.ok(await eventually(async () => (await windowOf(pid)) === null), "the window stayed");
    const silent = await hostileOwner("silent");
    t.after(silent.stop);

    await portal.activate("Control+Space");
    assert.ok(await eventually(async () => (await windowOf(pid)) !== null, 10000), "not shown");
    await sleep(1000); // the press's read of the clipboard waits on the silent owner
    const next = spawn("wl-copy", ["--foreground", "--type", "text/plain;charset=utf-8"], {
      stdio: ["pipe", "ignore", "ignore"],
    });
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
