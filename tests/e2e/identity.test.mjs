// How the desktop recognises the running program: the window's class, which docks and task bars
// match against the installed desktop entry's StartupWMClass to show its name and icon.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { launchProgram } from "./lib/program.mjs";
import { findWindows } from "./lib/x11.mjs";

const run = promisify(execFile);

test(
  "the window's class is the program's identifier, com.derodiv.vorntext",
  { timeout: 60000 },
  async (t) => {
    const program = launchProgram();
    t.after(program.stop);
    const [window] = await findWindows(program.pid, { timeoutMs: 30000 });
    assert.ok(window, "the program's window was not found");
    const { stdout } = await run("xprop", ["-id", String(window), "WM_CLASS"]);
    assert.equal(
      stdout.trim(),
      'WM_CLASS(STRING) = "com.derodiv.vorntext", "com.derodiv.vorntext"',
    );
  },
);
