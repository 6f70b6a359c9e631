// The desktop around the program as the tests meet it: a window manager, the keyboard and mouse,
// the clipboard, window states and the tray icon over D-Bus. Every process started here is ended
// by its PID.
import { execFile, spawn } from "node:child_process";
import { mkdtemp, open, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { ROOT, endProcess, isAlive } from "./program.mjs";

const run = promisify(execFile);
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls `probe` until it gives a truthy value or `ms` passed; gives the last value.
export async function eventually(probe, ms = 5000, every = 50) {
  const deadline = Date.now() + ms;
  for (;;) {
    const value = await probe();
    if (value || Date.now() > deadline) return value;
    await sleep(every);
  }
}

export async function xdotool(...args) {
  const { stdout } = await run("xdotool", args.map(String));
  return stdout.trim();
}

async function xprop(...args) {
  const { stdout } = await run("xprop", args.map(String)).catch(() => ({ stdout: "" }));
  return stdout;
}

// A window manager (openbox) for the whole session of a test file: minimising, maximising and
// the active window need one. Resolves once it manages the screen; stop() ends it.
export async function startWindowManager() {
  const child = spawn("openbox", ["--sm-disable"], { stdio: "ignore" });
  const stop = () => endProcess(child.pid);
  // A window manager that ended leaves its mark on the root window, naming a window that is
  // gone: the mark counts once the window it names is there and carries the same mark.
  const managing = await eventually(async () => {
    const id = /window id # (0x[0-9a-f]+)/.exec(await xprop("-root", "_NET_SUPPORTING_WM_CHECK"));
    if (!id) return false;
    return (await xprop("-id", id[1], "_NET_SUPPORTING_WM_CHECK")).includes(`# ${id[1]}`);
  }, 10000);
  if (!managing) {
    await stop();
    throw new Error("openbox did not start managing the screen");
  }
  return { pid: child.pid, stop };
}

export async function activeWindow() {
  const match = /window id # (0x[0-9a-f]+)/.exec(await xprop("-root", "_NET_ACTIVE_WINDOW"));
  return match ? Number(match[1]) : 0;
}

// The window manager's view of a window: {iconic, maximized}.
// Presses the summon key until the window `id` shows (the page registers its key as it starts,
// so the first presses may find no key yet); true once it is viewable.
export async function summonUntilShown(id) {
  return eventually(
    async () => {
      await xdotool("key", "ctrl+space");
      return eventually(() => viewable(id), 1000);
    },
    20000,
    0,
  );
}

export async function windowState(id) {
  const states = await xprop("-id", id, "_NET_WM_STATE");
  const wmState = await xprop("-id", id, "WM_STATE");
  return {
    iconic: /Iconic/.test(wmState),
    maximized:
      /_NET_WM_STATE_MAXIMIZED_VERT/.test(states) && /_NET_WM_STATE_MAXIMIZED_HORZ/.test(states),
  };
}

export async function viewable(id) {
  const { stdout } = await run("xwininfo", ["-id", String(id)]).catch(() => ({ stdout: "" }));
  return /Map State: IsViewable/.test(stdout);
}

// Top-left corner of a window on the screen.
export async function windowPosition(id) {
  const { stdout } = await run("xwininfo", ["-id", String(id)]);
  const number = (label) => Number(new RegExp(`${label}:\\s+(-?\\d+)`).exec(stdout)?.[1]);
  return { x: number("Absolute upper-left X"), y: number("Absolute upper-left Y") };
}

// Another program's window, to take the focus away from ours. Resolves once it is shown.
export async function startOtherWindow(title) {
  const script = [
    "import gi",
    "gi.require_version('Gtk', '3.0')",
    "from gi.repository import Gtk",
    `w = Gtk.Window(title=${JSON.stringify(title)})`,
    "w.set_default_size(200, 100)",
    "w.connect('destroy', Gtk.main_quit)",
    "w.show_all()",
    "Gtk.main()",
  ].join("\n");
  const child = spawn("/usr/bin/python3", ["-c", script], { stdio: "ignore" });
  const stop = () => endProcess(child.pid);
  const id = await eventually(async () => {
    const found = await xdotool(
      "search",
      "--onlyvisible",
      "--pid",
      child.pid,
      "--name",
      `^${title}$`,
    ).catch(() => "");
    return Number(found.split("\n")[0]) || 0;
  }, 10000);
  if (!id) {
    await stop();
    throw new Error(`the window "${title}" did not appear`);
  }
  return { id, stop };
}

// ---------------------------------------------------------------- drag and drop

// Another program's window (tests/desktop/drag_source.py) from which `file` can be dragged, as
// from a file manager: a GTK drag source offering text/uri-list. `file` is a path or a file: URI;
// with `move` the source offers a move only. Resolves to {x, y, said(), stop()} once shown, (x, y)
// being the screen point to press on to start the drag.
export async function startDragSource(file, { move = false } = {}) {
  const script = path.join(
    path.dirname(new URL(import.meta.url).pathname),
    "../../desktop/drag_source.py",
  );
  const args = move ? [script, "--move", file] : [script, file];
  const child = spawn("/usr/bin/python3", args, { stdio: ["ignore", "pipe", "ignore"] });
  let output = "";
  child.stdout.setEncoding("utf8");
  child.stdout.on("data", (chunk) => {
    output += chunk;
  });
  const stop = () => endProcess(child.pid);
  const ready = await eventually(() => /^ready (\d+) (\d+)$/m.exec(output), 15000, 50);
  if (!ready) {
    await stop();
    throw new Error("the drag source did not show its window");
  }
  return { x: Number(ready[1]), y: Number(ready[2]), said: () => output, stop };
}

// Drags with the mouse as a person does: press at `from`, move in steps to `to`, and let go there
// once `whileOver` (called with the pointer over `to`) has resolved.
export async function dragWithMouse(from, to, whileOver = async () => {}) {
  await xdotool("mousemove", from.x, from.y);
  await sleep(100);
  await xdotool("mousedown", 1);
  try {
    for (let step = 1; step <= 20; step += 1) {
      const x = Math.round(from.x + ((to.x - from.x) * step) / 20);
      const y = Math.round(from.y + ((to.y - from.y) * step) / 20);
      await xdotool("mousemove", x, y);
      await sleep(40);
    }
    // A last small move over the target: a drop target answers motion.
    await xdotool("mousemove", to.x + 1, to.y + 1);
    await sleep(200);
    await xdotool("mousemove", to.x, to.y);
    await sleep(200);
    await whileOver();
  } finally {
    await xdotool("mouseup", 1);
  }
}

// ---------------------------------------------------------------- clipboard

// The clipboard's text as a text reader asks for it (UTF8_STRING); rejects when no one offers it.
// xclip, not xsel: xsel fails with "malloc error" on a 5 MB text that xclip serves.
export async function clipboardText() {
  const { stdout } = await run("xclip", ["-o", "-selection", "clipboard", "-t", "UTF8_STRING"], {
    maxBuffer: 1 << 30,
  });
  return stdout;
}

// What the clipboard gives for `type` (an X target such as UTF8_STRING or image/png), as bytes;
// empty when no one owns it or the owner does not offer the type.
export async function clipboardBytes(type) {
  const { stdout } = await run("xclip", ["-o", "-selection", "clipboard", "-t", type], {
    encoding: "buffer",
    maxBuffer: 1 << 30,
  }).catch(() => ({ stdout: Buffer.alloc(0) }));
  return stdout;
}

// Starts an owner program (`command` with `args`) that reads `data` on its standard input, takes
// the clipboard and serves it in the foreground, so that its PID is its own; resolves to
// {pid, stop(), exited()} once `holds()` sees the clipboard hold exactly `data`. Rejects, with
// what the owner wrote on its standard error, when the owner ends first or after `ms`.
// The data reaches the owner from a file, never through a pipe: a big text takes seconds to be
// read on a busy machine, and an owner that ends (or is ended) while a pipe is still being written
// raised EPIPE in the test process itself. `ready` (optional) is the owner's own line on its
// standard error that it has taken the clipboard; until then `holds` is not asked, so that a large
// text of the previous owner is not read again and again.
export async function startClipboardOwner({ command, args, data, holds, ready, ms = 60000 }) {
  const folder = await mkdtemp(path.join(tmpdir(), "vorntext-clipboard-"));
  const file = path.join(folder, "data");
  await writeFile(file, data);
  const input = await open(file, "r");
  let child;
  try {
    child = spawn(command, args, { stdio: [input.fd, "ignore", "pipe"] });
  } catch (error) {
    await input.close();
    await rm(folder, { recursive: true, force: true });
    throw error;
  }
  // Listening before anything else is awaited: an owner that fails at once has ended by then.
  let said = "";
  let ended = null;
  const exited = new Promise((resolve) => {
    child.on("exit", (code, signal) => {
      ended = { code, signal };
      resolve(ended);
    });
  });
  child.on("error", (error) => {
    said += `${error.message}\n`;
    ended ??= { code: null, signal: null };
  });
  child.stderr.setEncoding("utf8");
  child.stderr.on("data", (chunk) => {
    said += chunk;
  });
  await input.close();
  await rm(folder, { recursive: true, force: true });
  const stop = () => endProcess(child.pid);
  const held = await eventually(
    async () => ended || ((!ready || ready.test(said)) && (await holds())),
    ms,
    50,
  );
  if (held === true && !ended) return { pid: child.pid, stop, exited: () => exited };
  await stop();
  const why = ended
    ? `ended (${ended.signal ?? `exit code ${ended.code}`}) before it held its data`
    : `did not hold its data within ${ms} ms`;
  throw new Error(`the clipboard owner ${command} ${why}: ${said.trim() || "it said nothing"}`);
}

// A misbehaving clipboard owner of the tests' own (`command` with its `mode`), once it says it
// has taken the clipboard ("owned"); {pid, stop()}.
export async function startHostileOwner(command, args, mode) {
  const child = spawn(command, [...args, mode], { stdio: ["ignore", "pipe", "ignore"] });
  const said = await new Promise((resolve) => {
    child.stdout.once("data", (chunk) => resolve(String(chunk).trim()));
    child.once("exit", () => resolve("ended"));
  });
  const stop = () => endProcess(child.pid);
  if (said !== "owned") {
    await stop();
    throw new Error(`the ${mode} owner did not take the clipboard: ${said}`);
  }
  return { pid: child.pid, stop };
}

// Another X client holding the clipboard and misbehaving, in a `mode` of x_clipboard_owner.py
// ("silent", "endless", "trickle", ...); {pid, stop()}.
export const startXClipboardOwner = (mode) =>
  startHostileOwner(
    "/usr/bin/python3",
    [path.join(ROOT, "tests/desktop/x_clipboard_owner.py")],
    mode,
  );

// Owns the clipboard with `data` until stop(): text (as UTF8_STRING, the target text readers ask
// for first) or the bytes of another `type`. The one owner of the X11 tests is xclip: it also
// keeps serving when a reader leaves in the middle of a long transfer. `loops` ends the owner
// after that many transfers (the check that it holds the data is one).
export async function ownClipboard(data, type = "text", { loops, ms } = {}) {
  const target = type === "text" ? "UTF8_STRING" : type;
  const expected = Buffer.from(data);
  return startClipboardOwner({
    command: "xclip",
    args: [
      "-quiet",
      "-selection",
      "clipboard",
      "-t",
      target,
      ...(loops ? ["-loops", String(loops)] : []),
      "-i",
    ],
    data: expected,
    ready: /^Waiting for /m,
    holds: async () => (await clipboardBytes(target)).equals(expected),
    ms,
  });
}

// ---------------------------------------------------------------- tray (StatusNotifierItem + dbusmenu)

// One D-Bus method call on the session bus, as a tray host would make it; gives gdbus's answer.
export async function gdbus(dest, objectPath, method, ...args) {
  const { stdout } = await run("gdbus", [
    "call",
    "--session",
    "--dest",
    dest,
    "--object-path",
    objectPath,
    "--method",
    method,
    "--",
    ...args.map(String),
  ]);
  return stdout.trim();
}

// The tray icon that the process `pid` registered with the watcher stand-in: {service, menu}.
export async function findTray(pid, timeoutMs = 40000) {
  const found = await eventually(
    async () => {
      const log = await readFile(process.env.VORNTEXT_TEST_TRAY_LOG, "utf8").catch(() => "");
      for (const line of log.split("\n").filter(Boolean)) {
        const { service, path } = JSON.parse(line);
        const owner = await gdbus(
          "org.freedesktop.DBus",
          "/org/freedesktop/DBus",
          "org.freedesktop.DBus.GetConnectionUnixProcessID",
          service,
        ).catch(() => "");
        if (owner !== `(uint32 ${pid},)`) continue;
        const menu = await gdbus(
          service,
          path,
          "org.freedesktop.DBus.Properties.Get",
          "org.kde.StatusNotifierItem",
          "Menu",
        );
        const match = /objectpath '([^']+)'/.exec(menu);
        if (match) return { service, path, menu: match[1] };
      }
      return null;
    },
    timeoutMs,
    100,
  );
  if (!found) {
    const log = await readFile(process.env.VORNTEXT_TEST_TRAY_LOG, "utf8").catch(() => "");
    throw new Error(
      `no tray icon of process ${pid} registered (process ${isAlive(pid) ? "running" : "gone"}; registrations: ${log.trim().split("\n").join(", ")})`,
    );
  }
  return found;
}

// The top-level items of the tray menu, in order: [{id, label, properties}] where properties is
// the dbusmenu property text of the item (what is not the default is listed there).
export async function trayMenu(tray) {
  const layout = await gdbus(
    tray.service,
    tray.menu,
    "com.canonical.dbusmenu.GetLayout",
    0,
    -1,
    "[]",
  );
  const items = [];
  for (const match of layout.matchAll(/<\((\d+), (\{[^}]*\}), @?a?v? ?\[\]\)>/g)) {
    const label = /'label': <'([^']*)'>/.exec(match[2]);
    items.push({ id: Number(match[1]), label: label ? label[1] : "", properties: match[2] });
  }
  return items;
}

export async function clickTrayItem(tray, label) {
  const item = (await trayMenu(tray)).find((candidate) => candidate.label === label);
  if (!item) throw new Error(`the tray menu has no item "${label}"`);
  const event = [item.id, "clicked", "<int32 0>", 0];
  await gdbus(tray.service, tray.menu, "com.canonical.dbusmenu.Event", ...event).catch((error) => {
    // An item that ends the program may end it before the call is answered.
    if (!/NoReply/.test(error.message)) throw error;
  });
}
