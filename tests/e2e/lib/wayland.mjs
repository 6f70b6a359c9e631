// The Wayland desktop around the program (scripts/desktop-session.sh --wayland): the compositor's
// view of the windows (swaymsg), the keyboard (wtype), the clipboard (wl-copy, wl-paste) and the
// GlobalShortcuts portal stand-in (tests/desktop/shortcut_portal.py). Every process started here
// is ended by its PID.
import { execFile, spawn } from "node:child_process";
import { closeSync, openSync, readFileSync, readdirSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { promisify } from "node:util";
import { endProcess } from "./program.mjs";
import { eventually, startClipboardOwner } from "./desktop.mjs";

const run = promisify(execFile);
const PYTHON = "/usr/bin/python3"; // Debian's, which has gi

export const onWayland = () => process.env.VORNTEXT_TEST_DESKTOP === "wayland";

// Every application window the compositor shows: [{name, pid, focused}].
export async function windows() {
  const { stdout } = await run("swaymsg", ["-r", "-t", "get_tree"]);
  const found = [];
  const walk = (node) => {
    if (node.pid && (node.type === "con" || node.type === "floating_con")) {
      found.push({ name: node.name, pid: node.pid, focused: node.focused });
    }
    for (const child of [...(node.nodes ?? []), ...(node.floating_nodes ?? [])]) walk(child);
  };
  walk(JSON.parse(stdout));
  return found;
}

// The window of process `pid` as the compositor shows it, or null while it is hidden.
export async function windowOf(pid) {
  return (await windows()).find((window) => window.pid === pid) ?? null;
}

// Keys as a user types them, on a virtual keyboard: wtype's own arguments ("-M", "ctrl", ...).
export async function wtype(...args) {
  await run("wtype", args.map(String));
}

export async function clipboardText() {
  const { stdout } = await run("wl-paste", ["--no-newline"], { maxBuffer: 64 * 1024 * 1024 });
  return stdout;
}

// The clipboard's bytes as wl-paste gives them by default (a text with a line break after it).
export async function pasted() {
  const { stdout } = await run("wl-paste", [], { encoding: "buffer", maxBuffer: 64 * 1024 * 1024 });
  return stdout;
}

// Owns the clipboard with `text` until stop(); wl-copy stays in the foreground so its PID is its own.
export async function ownClipboard(text, { ms } = {}) {
  return startClipboardOwner({
    command: "wl-copy",
    args: ["--foreground", "--type", "text/plain;charset=utf-8"],
    data: text,
    holds: async () => (await clipboardText().catch(() => null)) === text,
    ms,
  });
}

// Whether `pid` still runs (an owner that ended waits as a zombie for nobody to collect it).
export function running(pid) {
  try {
    return !/\) [ZX] /.test(readFileSync(`/proc/${pid}/stat`, "utf8"));
  } catch {
    return false;
  }
}

// The processes whose command line is exactly `args`.
function processesRunning(args) {
  const wanted = `${args.join("\0")}\0`;
  return readdirSync("/proc")
    .filter((entry) => /^\d+$/.test(entry))
    .map(Number)
    .filter((pid) => {
      try {
        return readFileSync(`/proc/${pid}/cmdline`, "utf8") === wanted && running(pid);
      } catch {
        return false;
      }
    });
}

// A copy as a user makes it with wl-copy, not through ownClipboard: `text` as its argument, or
// the bytes of `file` as its input (never a pipe from the test: an owner killed by a broken
// pipe must not take the test with it), with `options` such as ["--type", "image/png"]. Without
// --foreground wl-copy serves from a process of its own in the background, found by its command
// line, so each text must be one no other copy has. Gives the PID of the process that serves the
// clipboard; it ends by itself once another copy replaces it, or by stop().
export async function wlCopy({ text, file, options = [] }) {
  const args = [...options, ...(text === undefined ? [] : [text])];
  const input = file === undefined ? "ignore" : openSync(file, "r");
  const child = spawn("wl-copy", args, { stdio: [input, "ignore", "pipe"] });
  if (typeof input === "number") closeSync(input);
  let said = "";
  child.stderr.setEncoding("utf8");
  child.stderr.on("data", (chunk) => {
    said += chunk;
  });
  let pid = child.pid;
  if (!options.includes("--foreground")) {
    const [code, signal] = await new Promise((resolve) =>
      child.once("exit", (...ended) => resolve(ended)),
    );
    if (code !== 0) throw new Error(`wl-copy ended (${signal ?? code}): ${said.trim()}`);
    // The served copy runs on under the same command line.
    const served = processesRunning(["wl-copy", ...args]);
    if (served.length !== 1) throw new Error(`wl-copy serves from ${served.length} processes`);
    [pid] = served;
  }
  return { pid, running: () => running(pid), said: () => said, stop: () => endProcess(pid) };
}

// Another program's window that holds the keyboard focus until stop().
export async function startOtherWindow(title) {
  const script = `
import gi
gi.require_version("Gtk", "3.0")
from gi.repository import Gtk
window = Gtk.Window(title=${JSON.stringify(title)})
window.set_default_size(300, 200)
window.connect("destroy", Gtk.main_quit)
window.show()
Gtk.main()
`;
  const child = spawn(PYTHON, ["-c", script], { stdio: "ignore" });
  const stop = () => endProcess(child.pid);
  const shown = await eventually(async () => (await windowOf(child.pid))?.focused, 10000);
  if (!shown) {
    await stop();
    throw new Error(`the window "${title}" did not take the focus`);
  }
  return { pid: child.pid, stop };
}

// ---------------------------------------------------------------- the portal stand-in

async function control(method, ...args) {
  const { stdout } = await run("gdbus", [
    "call",
    "--session",
    "--dest",
    "org.vorntext.test.ShortcutPortal",
    "--object-path",
    "/org/vorntext/test",
    "--timeout",
    "120",
    "--method",
    `org.vorntext.test.ShortcutPortal.${method}`,
    "--",
    ...args.map(String),
  ]);
  return stdout.trim();
}

export const portal = {
  // A press and release of the bound shortcut `id`; resolves to whether it carried a token.
  activate: async (id) => !/^\(''/.test(await control("Activate", id)),
  // Later binds of these preferred triggers are cancelled, as a user closing the dialog does.
  refuse: (triggers) => control("Refuse", `[${triggers.map((t) => `'${t}'`).join(", ")}]`),
  // Later binds are answered after `ms`, as by a user who takes a moment in the portal's dialog.
  delay: (ms) => control("Delay", ms),
  // Later requests that match (a bind's preferred trigger, or "CreateSession") get no answer.
  silence: (what) => control("Silence", `[${what.map((w) => `'${w}'`).join(", ")}]`),
  // Later answers are malformed in the way named (see tests/desktop/shortcut_portal.py); "" ends it.
  malform: (kind) => control("Malform", `'${kind}'`),
  withdraw: () => control("Withdraw"),
  restore: () => control("Restore"),
  // The portal ends now and starts over `ms` later as a fresh process that knows no session.
  restart: (ms) => control("Restart", ms),
  // Resolves once the portal (and its steering name) are on the bus again.
  async back() {
    for (const name of ["org.freedesktop.portal.Desktop", "org.vorntext.test.ShortcutPortal"]) {
      await run("gdbus", ["wait", "--session", "--timeout", "20", name]);
    }
  },
  // The desktop ends every session (Session.Closed).
  closeSessions: () => control("CloseSessions"),
  // Later CreateSession calls are answered after `ms`.
  delaySessions: (ms) => control("DelaySessions", ms),
  // `count` presses of `id` without releases, as fast as the bus takes them; resolves to the count.
  flood: async (id, count) => Number(/uint32 (\d+)/.exec(await control("Flood", id, count))[1]),
  // Every call the stand-in received: [{call, ...}].
  async calls() {
    const log = await readFile(process.env.VORNTEXT_TEST_PORTAL_LOG, "utf8");
    return log
      .split("\n")
      .filter(Boolean)
      .map((line) => JSON.parse(line));
  },
};
