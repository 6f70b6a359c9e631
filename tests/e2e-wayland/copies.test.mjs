// Copies another program makes the way a user does, with wl-copy, while the program runs in the
// background with its clipboard watch (scripts/desktop-session.sh --wayland). The program reads
// each new text through the compositor's data-control access; that read must leave the copy as
// it was for every other program: wl-copy still serving it, wl-paste getting it whole.
import { spawn } from "node:child_process";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { isDeepStrictEqual } from "node:util";
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { endProcess } from "../e2e/lib/program.mjs";
import { invokeInPage } from "../e2e/lib/bridge.mjs";
import { eventually, sleep } from "../e2e/lib/desktop.mjs";
import { INPUT, startWorkspace } from "../e2e/lib/workspace.mjs";
import { onWayland, pasted, portal, wlCopy, windowOf } from "../e2e/lib/wayland.mjs";

const skip = onWayland() ? false : "runs inside scripts/desktop-session.sh --wayland";
const TOO_LARGE = "Text too large: VornText works on texts up to 512 KB.";
const NO_TEXT = "The clipboard holds no text";

describe("copies made with wl-copy while the program watches from the background", { skip }, () => {
  const cleanups = [];
  const t0 = { after: (fn) => cleanups.push(fn) };
  let program;
  let folder;
  before(async () => {
    folder = await mkdtemp(path.join(tmpdir(), "vorntext-copies-"));
    const from = (await portal.calls()).length;
    program = await startWorkspace(t0);
    const bound = await eventually(async () => {
      const calls = (await portal.calls()).slice(from);
      return calls.some((call) => call.call === "BindShortcuts");
    }, 20000);
    assert.ok(bound, "the summon key was not bound");
    await sleep(1000); // the reloaded page has its channel registered again
  });
  after(async () => {
    for (const cleanup of cleanups.reverse()) await cleanup();
    await rm(folder, { recursive: true, force: true });
  });

  // Hidden by the page's own close button, as the user hides it: the watch goes on.
  async function hide() {
    await program.driver.executeScript(
      "setTimeout(() => document.querySelector('.titlebar-btn.close-btn').click(), 0)",
    );
    assert.ok(
      await eventually(async () => (await windowOf(program.pid)) === null),
      "the window stayed",
    );
  }

  const read = () => invokeInPage(program.driver, "plugin:clipboard-manager|read_text");
  // Until the program's read of the clipboard answers `expected`, or the owner has ended.
  const readByProgram = (owner, expected) =>
    eventually(async () => {
      if (!owner.running()) return false;
      return isDeepStrictEqual(await read(), expected);
    }, 10000);

  test(
    "50 copies in a row, in the background and with --foreground, with wl-paste --watch alongside, while the window is open and while it is hidden: each owner serves on and every text is read whole",
    { timeout: 240000 },
    async (t) => {
      const log = path.join(folder, "watched");
      await writeFile(log, "");
      const watcher = spawn(
        "wl-paste",
        ["--watch", "sh", "-c", 'cat >> "$1"; echo >> "$1"', "sh", log],
        { stdio: "ignore" },
      );
      t.after(() => endProcess(watcher.pid));

      // First with the window open as the program starts, then hidden.
      assert.ok(await windowOf(program.pid), "the window is not open");
      for (let copy = 1; copy <= 50; copy += 1) {
        if (copy === 26) await hide();
        const mode = copy % 2 === 0 ? "--foreground" : "background";
        const text = `copy ${copy} of 50 (${mode}): Grüße, ✓ and 🙂\nits second line`;
        const owner = await wlCopy({ text, options: copy % 2 === 0 ? ["--foreground"] : [] });
        t.after(owner.stop);
        const seen = await readByProgram(owner, { ok: true, value: text });
        assert.ok(owner.running(), `copy ${copy}: wl-copy ended: ${owner.said()}`);
        assert.ok(seen, `copy ${copy}: the program did not read it`);
        assert.equal(String(await pasted()), `${text}\n`, `copy ${copy}: wl-paste`);
        const watched = await eventually(
          async () => (await readFile(log, "utf8")).includes(`${text}\n`),
          10000,
        );
        assert.ok(watched, `copy ${copy}: wl-paste --watch did not get it`);
        assert.ok(owner.running(), `copy ${copy}: wl-copy ended after wl-paste: ${owner.said()}`);
      }
    },
  );

  test(
    "a text over 512 KB and a picture: the owner serves on after the program's read, and wl-paste gets every byte",
    { timeout: 60000 },
    async (t) => {
      const picture = Buffer.concat([
        Buffer.from("89504e470d0a1a0a", "hex"),
        Buffer.alloc(300000, 0x5a),
      ]);
      const cases = [
        {
          name: "4 MB of text",
          bytes: Buffer.from("ä".repeat(2 * 1024 * 1024)),
          options: ["--foreground"],
          answer: { ok: false, error: TOO_LARGE },
          paste: (bytes) => Buffer.concat([bytes, Buffer.from("\n")]),
        },
        {
          name: "a picture",
          bytes: picture,
          options: ["--foreground", "--type", "image/png"],
          answer: { ok: false, error: NO_TEXT },
          paste: (bytes) => bytes,
        },
      ];
      for (const { name, bytes, options, answer, paste } of cases) {
        // A different text before each, so that the program's answer shows it read this copy.
        const before = await wlCopy({ text: `before ${name}`, options: ["--foreground"] });
        t.after(before.stop);
        assert.ok(await readByProgram(before, { ok: true, value: `before ${name}` }), name);
        const file = path.join(folder, "copied");
        await writeFile(file, bytes);
        const owner = await wlCopy({ file, options });
        t.after(owner.stop);
        const seen = await readByProgram(owner, answer);
        assert.ok(owner.running(), `${name}: wl-copy ended: ${owner.said()}`);
        assert.ok(seen, `${name}: the program answered ${JSON.stringify(await read())}`);
        assert.ok((await pasted()).equals(paste(bytes)), `${name}: wl-paste`);
        assert.ok(owner.running(), `${name}: wl-copy ended: ${owner.said()}`);
        await owner.stop();
        await before.stop();
      }
    },
  );

  test(
    "a summon after copies in quick succession shows the last copied text",
    { timeout: 60000 },
    async (t) => {
      if (await windowOf(program.pid)) await hide();
      let last;
      for (let copy = 1; copy <= 20; copy += 1) {
        // Each copy as soon as the one before is set, while the program still reads it.
        last = await wlCopy({ text: `quick copy ${copy} of 20` });
        t.after(last.stop);
      }
      assert.equal(String(await pasted()), "quick copy 20 of 20\n");
      assert.ok(last.running(), `the last wl-copy ended: ${last.said()}`);

      await portal.activate("Control+Space");
      assert.ok(
        await eventually(async () => (await windowOf(program.pid)) !== null, 10000),
        "not shown",
      );
      const value = () =>
        program.driver.executeScript(`return document.querySelector(arguments[0])?.value`, INPUT);
      assert.ok(
        await eventually(async () => (await value()) === "quick copy 20 of 20", 10000),
        `the input holds ${JSON.stringify(await value())}`,
      );
      assert.ok(last.running(), `the last wl-copy ended: ${last.said()}`);
    },
  );
});
