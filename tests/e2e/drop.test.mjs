// A file dragged from another program and dropped on the window, through the X server's own
// drag-and-drop protocol (XDND) with a real GTK drag source, as from a file manager.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import {
  dragWithMouse,
  eventually,
  startDragSource,
  windowPosition,
  xdotool,
} from "./lib/desktop.mjs";
import { INPUT, startWorkspace } from "./lib/workspace.mjs";
import { findWindows } from "./lib/x11.mjs";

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
    assert.ok(await eventually(() => /drag-end/.test(source.said()), 5000), source.said());
  },
);
