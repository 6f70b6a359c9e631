// The clipboard owner that every test handing the program a clipboard goes through: it resolves
// only once the clipboard really holds the data, and an owner that cannot take it is an error that
// says why, never a crash of the test run.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { readFileSync } from "node:fs";
import path from "node:path";
import { ROOT, isAlive } from "./lib/program.mjs";
import { clipboardBytes, clipboardText, ownClipboard, sleep } from "./lib/desktop.mjs";

test(
  "an owner that cannot reach the display rejects with its own words and the run goes on",
  { timeout: 30000 },
  async (t) => {
    const display = process.env.DISPLAY;
    t.after(() => {
      process.env.DISPLAY = display;
    });
    // Far more than a pipe holds: the owner ends before it could read the text.
    const text = "x".repeat(4 * 1024 * 1024);
    process.env.DISPLAY = ":65000";
    await assert.rejects(
      ownClipboard(text),
      /ended \(exit code 1\) before it held its data.*display/s,
    );
    process.env.DISPLAY = display;
    // The run is still alive, and the next owner works.
    const owner = await ownClipboard("after the failed owner");
    t.after(owner.stop);
    assert.equal(await clipboardText(), "after the failed owner");
  },
);

test(
  "a 48 MB text and an image are held byte for byte, also after a reader leaves mid-transfer",
  { timeout: 120000 },
  async (t) => {
    const text = `  /vorn ${"y".repeat(48 * 1024 * 1024)}`;
    const owner = await ownClipboard(text);
    t.after(owner.stop);
    // A reader that takes the first part of the text and goes away, as a capped read does.
    const reader = spawn("xclip", ["-o", "-selection", "clipboard", "-t", "UTF8_STRING"], {
      stdio: ["ignore", "pipe", "ignore"],
    });
    t.after(() => (isAlive(reader.pid) ? process.kill(reader.pid, "SIGKILL") : undefined));
    await new Promise((resolve) => {
      let taken = 0;
      reader.stdout.on("data", (chunk) => {
        taken += chunk.length;
        if (taken > 600 * 1024) {
          process.kill(reader.pid, "SIGKILL");
          resolve();
        }
      });
      reader.stdout.on("end", resolve);
    });
    await sleep(500);
    assert.ok(isAlive(owner.pid), "the owner left with its reader");
    assert.ok((await clipboardBytes("UTF8_STRING")).equals(Buffer.from(text)));
    await owner.stop();

    const image = readFileSync(path.join(ROOT, "ui/public/favicon.png"));
    const imageOwner = await ownClipboard(image, "image/png");
    t.after(imageOwner.stop);
    assert.ok((await clipboardBytes("image/png")).equals(image));
  },
);
