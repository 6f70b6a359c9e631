// The summon's floor (build/vorntext_summon_floor, tests/bench/summon_floor.cpp): a bare GTK
// program that grabs Ctrl+Space, shows its window, reads the clipboard and title-cases it into a
// text view. Pressed as the program is (lib/summon.mjs), timed by the same pixel clock.
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import path from "node:path";
import { endProcess, ROOT } from "../../../tests/e2e/lib/program.mjs";
import { eventually, startWindowManager, viewable } from "../../../tests/e2e/lib/desktop.mjs";
import { lineReader, openPixelClock } from "./pixels.mjs";
import { ownClipboard, pressText } from "./summon.mjs";

const FLOOR = path.join(ROOT, "build", "vorntext_summon_floor");
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export function requireSummonFloor() {
  if (!existsSync(FLOOR))
    throw new Error(`${FLOOR} is missing: cmake --build build --target vorntext_summon_floor`);
}

/**
 * Starts a window manager and the floor program. Returns {pid, press(index, {idleMs}) ->
 * {total, stages} in ms, close()}, as openSummonBench does for the program.
 */
export async function openSummonFloor() {
  requireSummonFloor();
  const windowManager = await startWindowManager();
  let child;
  let clipboard;
  let clock;
  let lines;
  let next;
  const close = async () => {
    await clock?.close();
    if (child) {
      child.stdin.end("quit\n");
      await endProcess(child.pid);
    }
    await clipboard?.stop();
    await windowManager.stop();
  };
  try {
    child = spawn(FLOOR, [], { stdio: ["pipe", "pipe", "inherit"] });
    ({ lines, next } = lineReader(
      child.stdout,
      (text) => {
        const space = text.indexOf(" ");
        return { ns: BigInt(text.slice(0, space)), event: text.slice(space + 1) };
      },
      "the summon floor",
    ));
    const ready = await next(
      (line) => line.event.startsWith("ready ") || line.event.startsWith("error "),
      15000,
      0,
    );
    if (!ready.event.startsWith("ready ")) throw new Error(`the summon floor: ${ready.event}`);
    const windowId = Number(ready.event.slice("ready ".length));
    clock = openPixelClock();
    clock.send(`window ${windowId}`);
    await sleep(500);

    const press = async (index, { idleMs = 0, size } = {}) => {
      const { text } = pressText(index, size);
      clipboard = await ownClipboard(text, clipboard);
      const armed = await clock.arm();
      if (armed.t !== "armed")
        throw new Error(`floor press ${index}: the window could not be read`);
      let said = lines.length;
      child.stdin.write("hide\n");
      await next((line) => line.event === "hidden", 5000, said);
      if (!(await eventually(async () => !(await viewable(windowId)), 5000, 10)))
        throw new Error("the floor's window did not hide");
      if (idleMs > 0) await sleep(idleMs);
      said = lines.length;
      const from = clock.lines.length;
      clock.send("key ctrl+space");
      const key = await clock.next((line) => line.t === "key", 5000, from);
      const seen = await clock.next(
        (line) => line.t === "frame" && line.changed > 500 && line.edges >= armed.edges / 2,
        10000,
        from,
      );
      const set = await next((line) => line.event === "output-set", 10000, said);
      const fresh = lines.slice(said, lines.indexOf(set) + 1);
      const at = (event) => fresh.find((line) => line.event === event)?.ns;
      return {
        total: Number(seen.ns - key.ns) / 1e6,
        marks: {
          "host press": at("hot-key-pressed"),
          "show asked": at("shown"),
          "clipboard answer": at("clipboard-answer"),
          "output set": set.ns,
        },
        keyNs: key.ns,
        frameNs: seen.ns,
      };
    };
    return { pid: child.pid, press, close };
  } catch (error) {
    await close();
    throw error;
  }
}
