// Native dialogs of the program as a user meets them: found by their title on the X display and
// answered through the keyboard.
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { sleep } from "./desktop.mjs";

const run = promisify(execFile);

// The newest top-level window titled exactly `title` (other than `except`), once it is mapped.
export async function dialogWindow(title, except = [], timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const found = (await dialogWindows(title)).filter((id) => !except.includes(id));
    if (found.length > 0) {
      // Mapped is not yet ready for keys.
      await sleep(500);
      return found.at(-1);
    }
    if (Date.now() > deadline) throw new Error(`no dialog titled "${title}"`);
    await sleep(100);
  }
}

// Every mapped top-level window titled exactly `title`.
export async function dialogWindows(title) {
  const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`], {
    timeout: 5000,
  }).catch(() => ({ stdout: "" }));
  return stdout.split("\n").filter(Boolean).map(Number);
}

export async function keys(windowId, ...sequence) {
  await run("xdotool", ["windowfocus", "--sync", String(windowId)], { timeout: 5000 });
  await run("xdotool", ["key", "--clearmodifiers", ...sequence], { timeout: 5000 });
}

// Types a path into a file chooser's location field, defeats the inline completion, and accepts.
export async function choosePath(windowId, path) {
  await keys(windowId, "ctrl+l");
  await run("xdotool", ["type", "--delay", "10", path], { timeout: 15000 });
  await sleep(200);
  await run("xdotool", ["key", "Delete", "Return"], { timeout: 5000 });
}
