// How the program's process starts and ends: closing the window through the system, second
// starts, and every start-up failure with its exit code and text.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { ROOT, exitWithin, isAlive, launchProgram } from "./lib/program.mjs";
import { closeWindow, findWindows } from "./lib/x11.mjs";

const run = promisify(execFile);

test(
  "closing the window through the system ends the process with 0",
  { timeout: 60000 },
  async (t) => {
    const program = launchProgram();
    t.after(program.stop);
    const [window] = await findWindows(program.pid);
    assert.ok(window, "no window appeared");
    await closeWindow(window);
    const result = await exitWithin(program, 15000);
    assert.deepEqual(
      { code: result.code, signal: result.signal },
      { code: 0, signal: null },
      result.stderr,
    );
  },
);

test("a second start is a second process with its own window", { timeout: 60000 }, async (t) => {
  const first = launchProgram();
  t.after(first.stop);
  const second = launchProgram({ args: ["--minimized"] });
  t.after(second.stop);
  const [firstWindow] = await findWindows(first.pid);
  const [secondWindow] = await findWindows(second.pid);
  assert.ok(firstWindow && secondWindow, "a window is missing");
  assert.notEqual(firstWindow, secondWindow);

  await closeWindow(secondWindow);
  assert.equal((await exitWithin(second, 15000)).code, 0);
  assert.ok(isAlive(first.pid), "closing the second window ended the first program");
  await closeWindow(firstWindow);
  assert.equal((await exitWithin(first, 15000)).code, 0);
});

// Every visible window titled VornText on the display, of any process.
async function anyProgramWindow() {
  const { stdout } = await run("xdotool", [
    "search",
    "--onlyvisible",
    "--name",
    "^VornText$",
  ]).catch(() => ({ stdout: "" }));
  return stdout.trim() !== "";
}

const failures = [
  { fail: "thread", text: /^unable to create thread with 8MiB stack: .+\S/, windowShown: false },
  {
    fail: "context",
    text: /^thread 'vorntext-ctx' failed: .+\nthe generated application context failed during creation\n$/,
    windowShown: false,
  },
  { fail: "window", text: /^Failed to setup app: .+\S/, windowShown: false },
  { fail: "hook", text: /^Failed to setup app: error encountered during setup hook: .+\S/ },
];

for (const { fail, text, windowShown } of failures) {
  test(`a forced ${fail} failure exits with 101 and says so`, { timeout: 60000 }, async (t) => {
    const program = launchProgram({ env: { VORNTEXT_TEST_FAIL: fail } });
    t.after(program.stop);
    let sawWindow = false;
    let ended = false;
    const result = exitWithin(program, 30000).finally(() => {
      ended = true;
    });
    while (!ended) {
      sawWindow ||= await anyProgramWindow();
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
    const { code, stderr } = await result;
    assert.equal(code, 101);
    assert.match(stderr, text);
    if (windowShown === false) assert.equal(sawWindow, false, "a window was shown");
  });
}

test("without a display the program fails with 101 and says why", { timeout: 30000 }, async (t) => {
  const program = launchProgram({ env: { DISPLAY: "" } });
  t.after(program.stop);
  const { code, stderr } = await exitWithin(program, 20000);
  assert.equal(code, 101);
  assert.match(stderr, /^error while running the application: .+/);
});

test(
  "run.sh without a graphical session says so at once and installs or builds nothing",
  { timeout: 30000 },
  async (t) => {
    // Every tool the script would install or build with, standing in and writing down its call.
    const bin = await mkdtemp(path.join(tmpdir(), "vorntext-run-"));
    t.after(() => rm(bin, { recursive: true, force: true }));
    const calls = path.join(bin, "calls.txt");
    for (const tool of ["apt-get", "sudo", "dpkg-query", "npm", "npx", "cmake", "flock"]) {
      await writeFile(path.join(bin, tool), `#!/bin/sh\necho ${tool} >>"${calls}"\n`, {
        mode: 0o755,
      });
    }
    const env = { ...process.env, PATH: `${bin}:${process.env.PATH}` };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const result = await run("bash", [path.join(ROOT, "scripts/run.sh")], { env }).then(
      () => ({ code: 0, stderr: "" }),
      (error) => ({ code: error.code, stderr: error.stderr }),
    );
    assert.deepEqual(result, {
      code: 1,
      stderr:
        "VornText needs a graphical session: neither DISPLAY nor WAYLAND_DISPLAY is set.\n" +
        "Start it from a terminal inside your desktop session.\n",
    });
    assert.equal(await readFile(calls, "utf8").catch(() => ""), "");
  },
);
