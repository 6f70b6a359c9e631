// A file dragged from another program and dropped on the window, through the X server's own
// drag-and-drop protocol (XDND) with a real GTK drag source, as from a file manager.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import {
  dragWithMouse,
  eventually,
  startDragSource,
  windowPosition,
  xdotool,
} from "./lib/desktop.mjs";
import { endProcess } from "./lib/program.mjs";
import { INPUT, recordToasts, startWorkspace, toastSeen } from "./lib/workspace.mjs";
import { findWindows } from "./lib/x11.mjs";

const run = promisify(execFile);
const LABEL = "document.querySelector('.editor-label').textContent";
const inputText = (driver) =>
  driver.executeScript(`return document.querySelector('${INPUT}').value`);

// The program's window beside the drag source, which sits at the top left.
async function workspaceBesideSource(t) {
  const program = await startWorkspace(t);
  const [id] = await findWindows(program.pid);
  await xdotool("windowmove", id, 300, 100);
  await eventually(async () => (await windowPosition(id)).x === 300, 5000);
  await recordToasts(program.driver);
  return program;
}

// Drags `file` (a path or a file: URI) from another program onto the main view and resolves, once
// the source's drag has ended, to what the source said.
async function dropFile(file, options = {}) {
  const source = await startDragSource(file, options);
  try {
    await dragWithMouse(source, { x: 700, y: 450 });
    const ended = await eventually(() => /drag-end \w+/.test(source.said()), 30000);
    assert.ok(ended, `the drag did not end: ${source.said()}`);
    return source.said();
  } finally {
    await source.stop();
  }
}

// Asks the command bridge again and again from the page, each time once the last answer came,
// keeping the longest wait for an answer: how long the window's main loop did not answer.
function startBridgeProbe(driver) {
  return driver.executeScript(`
    const probe = (window.__vorntextProbe = { longest: 0, answers: 0, running: true });
    let next = 0;
    const ask = () => new Promise((resolve) => {
      const id = "probe." + next++;
      const listener = (event) => {
        const detail = event.detail;
        if (typeof detail !== "string" || detail.slice(1, detail.indexOf(":")) !== id) return;
        document.removeEventListener("vorntext:answer", listener);
        resolve();
      };
      document.addEventListener("vorntext:answer", listener);
      document.dispatchEvent(new CustomEvent("vorntext:invoke", {
        detail: id + ":" + JSON.stringify({ cmd: "vorntext_probe", args: {} }),
        cancelable: true,
      }));
    });
    (async () => {
      while (probe.running) {
        const started = performance.now();
        await ask();
        probe.longest = Math.max(probe.longest, performance.now() - started);
        probe.answers += 1;
        await new Promise((resolve) => setTimeout(resolve, 25));
      }
    })();`);
}

function stopBridgeProbe(driver) {
  return driver.executeScript(
    "const probe = window.__vorntextProbe; probe.running = false; return { longest: probe.longest, answers: probe.answers };",
  );
}

test(
  "a file dragged from another program shows the drop overlay and loads into the input",
  { timeout: 90000 },
  async (t) => {
    const folder = await mkdtemp(path.join(tmpdir(), "vorntext-drop-"));
    t.after(() => rm(folder, { recursive: true, force: true }));
    const file = path.join(folder, "dropped notes.txt");
    await writeFile(file, "dropped from another program\nsecond line ✓\n");

    const { driver, pid } = await startWorkspace(t);
    const [id] = await findWindows(pid);
    // The drag source sits at the top left; the window beside it.
    await xdotool("windowmove", id, 300, 100);
    await eventually(async () => (await windowPosition(id)).x === 300, 5000);
    const source = await startDragSource(file);
    t.after(source.stop);

    let overlay = "";
    await dragWithMouse(source, { x: 700, y: 450 }, async () => {
      overlay = await eventually(
        () =>
          driver.executeScript(
            "return [...document.querySelectorAll('h2')].find((h) => h.textContent === 'Drop File to Load')?.textContent ?? ''",
          ),
        5000,
      );
    });
    assert.equal(overlay, "Drop File to Load");

    const loaded = await eventually(
      () => driver.executeScript(`return document.querySelector('${INPUT}').value`),
      10000,
    );
    assert.equal(loaded, "dropped from another program\nsecond line ✓\n");
    assert.equal(
      await driver.executeScript("return document.querySelector('.editor-label').textContent"),
      "Original Text (dropped notes.txt)",
    );
    // The overlay is gone once the file is taken, and the source saw its drag taken.
    assert.equal(
      await driver.executeScript(
        "return [...document.querySelectorAll('h2')].some((h) => h.textContent === 'Drop File to Load')",
      ),
      false,
    );
    assert.ok(await eventually(() => /drag-end taken/.test(source.said()), 5000), source.said());
  },
);

test(
  "a dropped file that cannot be read, or is not text, leaves the input, says why and is refused to the source",
  { timeout: 300000 },
  async (t) => {
    const folder = await mkdtemp(path.join(tmpdir(), "vorntext-drop-"));
    t.after(() => rm(folder, { recursive: true, force: true }));
    const earlier = path.join(folder, "earlier.txt");
    await writeFile(earlier, "earlier text\n");
    const latin = path.join(folder, "latin.txt");
    await writeFile(latin, Buffer.from("caf\xe9 na\xefve \xff\xfe end", "latin1"));
    // 400,000 bytes that are each no UTF-8: once read as replacement characters, 1.2 MB of text.
    const ff = path.join(folder, "ff-400k.txt");
    await writeFile(ff, Buffer.alloc(400000, 0xff));
    const big = path.join(folder, "big.txt");
    await writeFile(big, "a".repeat(600000));
    const fifo = path.join(folder, "pipe");
    await run("mkfifo", [fifo]);
    const sub = path.join(folder, "folder");
    await mkdir(sub);

    const { driver } = await workspaceBesideSource(t);
    assert.match(await dropFile(earlier), /drag-end taken/);
    assert.equal(
      await eventually(async () => (await inputText(driver)) === "earlier text\n", 10000),
      true,
    );

    const refused = [
      // Texts the workspace refuses leave the name too: Save As is not named after them. Offered
      // for a move, the source is never told to delete its file.
      [latin, { move: true }, "Could not load latin.txt: it is not UTF-8 text.", "earlier.txt"],
      [ff, { move: true }, "Could not load ff-400k.txt: it is not UTF-8 text.", "earlier.txt"],
      [big, { move: true }, "Text too large: VornText works on texts up to 512 KB.", "earlier.txt"],
      // Files that cannot be read name the input all the same, as a taken file does.
      ["/proc/self/environ", {}, "Could not read environ: only files can be loaded.", "environ"],
      [fifo, { move: true }, "Could not read pipe: only files can be loaded.", "pipe"],
      ["/dev/zero", {}, "Could not read zero: only files can be loaded.", "zero"],
      [sub, {}, "Could not read folder: only files can be loaded.", "folder"],
      [path.join(folder, "missing.txt"), {}, "Could not read missing.txt.", "missing.txt"],
    ];
    for (const [file, options, toast, name] of refused) {
      const said = await dropFile(file, options);
      assert.ok(
        await eventually(() => toastSeen(driver, toast), 10000),
        `${file}: no toast "${toast}"`,
      );
      assert.match(said, /drag-end refused/, file);
      assert.doesNotMatch(said, /delete/, file);
      assert.equal(await inputText(driver), "earlier text\n", file);
      assert.equal(await driver.executeScript(`return ${LABEL}`), `Original Text (${name})`, file);
    }

    // A file offered for a move only loads, and its source keeps it: the window takes a copy of
    // the text, never the file.
    const moved = path.join(folder, "moved.txt");
    await writeFile(moved, "moved text\n");
    const said = await dropFile(moved, { move: true });
    assert.equal(
      await eventually(async () => (await inputText(driver)) === "moved text\n", 10000),
      true,
    );
    assert.match(said, /drag-end refused/);
    assert.doesNotMatch(said, /delete/);
  },
);

test(
  "a UTF-16 file loads by its text's size, under a name that is not UTF-8",
  { timeout: 120000 },
  async (t) => {
    const folder = await mkdtemp(path.join(tmpdir(), "vorntext-drop-"));
    t.after(() => rm(folder, { recursive: true, force: true }));
    // 300,000 letters in UTF-16LE with its byte-order mark: 600,002 bytes, 300,000 as UTF-8.
    const wide = Buffer.alloc(600002);
    wide.writeUInt16LE(0xfeff, 0);
    for (let at = 2; at < wide.length; at += 2) wide.writeUInt16LE(0x61, at);
    await writeFile(Buffer.from(path.join(folder, "caf\xe9.txt"), "latin1"), wide);

    const { driver } = await workspaceBesideSource(t);
    const said = await dropFile(`file://${folder}/caf%E9.txt`);
    assert.match(said, /drag-end taken/);
    const loaded = await eventually(
      () =>
        driver.executeScript(
          `const text = document.querySelector('${INPUT}').value;
          return text.length === 300000 && /^a+$/.test(text);`,
        ),
      20000,
    );
    assert.equal(loaded, true);
    assert.equal(await driver.executeScript(`return ${LABEL}`), "Original Text (caf\uFFFD.txt)");
  },
);

test(
  "a file on a slow file system is read once, off the window's loop, and given up when it never answers",
  { timeout: 180000 },
  async (t) => {
    const folder = await mkdtemp(path.join(tmpdir(), "vorntext-slowfs-"));
    const mountpoint = path.join(folder, "mnt");
    await mkdir(mountpoint);
    const script = path.join(
      path.dirname(new URL(import.meta.url).pathname),
      "../desktop/slow_fs.py",
    );
    // Every read waits 4 s; an open of stuck.txt never ends.
    const fuse = spawn("/usr/bin/python3", [script, mountpoint, "4"], {
      stdio: ["ignore", "pipe", "pipe"],
    });
    let calls = "";
    fuse.stdout.setEncoding("utf8");
    fuse.stdout.on("data", (chunk) => {
      calls += chunk;
    });
    fuse.stderr.setEncoding("utf8");
    fuse.stderr.on("data", (chunk) => {
      calls += chunk;
    });
    // Ended before the program: ending it aborts whatever the program still waits for.
    t.after(async () => {
      await endProcess(fuse.pid);
      await run("umount", ["-l", mountpoint]).catch(() => undefined);
      await rm(folder, { recursive: true, force: true });
    });
    assert.ok(await eventually(() => calls.includes("mounted"), 15000), `no mount: ${calls}`);

    const { driver } = await workspaceBesideSource(t);

    await startBridgeProbe(driver);
    assert.match(await dropFile(path.join(mountpoint, "slow-read.txt")), /drag-end taken/);
    const loaded = await eventually(
      async () => (await inputText(driver)) === "slow file system text\n",
      20000,
    );
    const slow = await stopBridgeProbe(driver);
    t.diagnostic(
      `slow read: longest bridge answer ${Math.round(slow.longest)} ms of ${slow.answers}`,
    );
    assert.equal(loaded, true);
    assert.equal(calls.match(/^read slow-read\.txt$/gm)?.length, 1, calls);
    // Before, the loop waited for the whole read: 4 s and more.
    assert.ok(slow.longest < 1500, `the bridge waited ${slow.longest} ms`);

    await startBridgeProbe(driver);
    const said = await dropFile(path.join(mountpoint, "stuck.txt"));
    const stuck = await stopBridgeProbe(driver);
    t.diagnostic(
      `stuck open: longest bridge answer ${Math.round(stuck.longest)} ms of ${stuck.answers}`,
    );
    assert.ok(
      await eventually(
        () =>
          toastSeen(
            driver,
            "Could not read stuck.txt: its drive did not answer within 10 seconds.",
          ),
        5000,
      ),
    );
    assert.match(said, /drag-end refused/);
    assert.equal(await inputText(driver), "slow file system text\n");
    assert.ok(stuck.longest < 1500, `the bridge waited ${stuck.longest} ms`);
  },
);
