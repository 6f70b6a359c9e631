// Looks at and acts on the program's X windows the way a desktop would.
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import path from "node:path";
import { ROOT } from "./program.mjs";

const run = promisify(execFile);
const PYTHON = "/usr/bin/python3";

// The ids of the visible top-level windows of `pid` titled exactly `title`, waiting up to `timeoutMs`.
export async function findWindows(pid, { title = "VornText", timeoutMs = 15000 } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const { stdout } = await run("xdotool", [
      "search",
      "--all",
      "--onlyvisible",
      "--pid",
      String(pid),
      "--name",
      `^${title}$`,
    ]).catch(() => ({ stdout: "" }));
    const ids = stdout.split("\n").filter(Boolean).map(Number);
    // xdotool's --name is a case-insensitive regex: check the exact title.
    const exact = [];
    for (const id of ids) if ((await windowTitle(id)) === title) exact.push(id);
    if (exact.length > 0 || Date.now() > deadline) return exact;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

export async function windowTitle(id) {
  const { stdout } = await run("xprop", ["-id", String(id), "_NET_WM_NAME"]).catch(() => ({
    stdout: "",
  }));
  const match = /= "(.*)"$/m.exec(stdout);
  return match ? match[1] : "";
}

export async function windowInfo(id) {
  const { stdout } = await run("xwininfo", ["-id", String(id)]);
  const number = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(stdout)?.[1]);
  return {
    width: number("Width"),
    height: number("Height"),
    depth: number("Depth"),
    viewable: /Map State: IsViewable/.test(stdout),
  };
}

// The window's _MOTIF_WM_HINTS as numbers ([flags, functions, decorations, ...]) or null.
export async function motifHints(id) {
  const { stdout } = await run("xprop", ["-id", String(id), "_MOTIF_WM_HINTS"]);
  const match = /=\s*(.+)$/m.exec(stdout);
  return match ? match[1].split(",").map((value) => Number(value.trim())) : null;
}

// "delete": WM_DELETE_WINDOW, what a window manager's close sends; "destroy": XDestroyWindow.
export async function closeWindow(id, how = "delete") {
  await run(PYTHON, [path.join(ROOT, "tests/desktop/xwindow.py"), how, String(id)]);
}

// Standard deviation of a PNG's pixels flattened on white: 0 for a blank picture.
export async function imageSpread(pngFile) {
  const { stdout } = await run("convert", [
    pngFile,
    "-background",
    "white",
    "-flatten",
    "-format",
    "%[fx:standard_deviation]",
    "info:",
  ]);
  return Number(stdout.trim());
}

// Width and height of the first icon in the window's _NET_WM_ICON, or null without one.
export async function iconSize(id) {
  const { stdout } = await run("xprop", ["-id", String(id), "-notype", "32c", "_NET_WM_ICON"]);
  const match = /=\s*(\d+),\s*(\d+)/.exec(stdout);
  return match ? [Number(match[1]), Number(match[2])] : null;
}
