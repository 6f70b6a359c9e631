// How a Wayland desktop recognises the running program: the window's app id, which the compositor
// matches against the installed desktop entry's name to show its name and icon.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { eventually } from "../e2e/lib/desktop.mjs";
import { launchProgram } from "../e2e/lib/program.mjs";
import { onWayland } from "../e2e/lib/wayland.mjs";

const run = promisify(execFile);
const skip = onWayland() ? false : "runs inside scripts/desktop-session.sh --wayland";

// The app ids of the windows of process `pid`, as the compositor has them.
async function appIds(pid) {
  const { stdout } = await run("swaymsg", ["-r", "-t", "get_tree"]);
  const found = [];
  const walk = (node) => {
    if (node.pid === pid && (node.type === "con" || node.type === "floating_con")) {
      found.push(node.app_id);
    }
    for (const child of [...(node.nodes ?? []), ...(node.floating_nodes ?? [])]) walk(child);
  };
  walk(JSON.parse(stdout));
  return found;
}

test(
  "the window's app id is the program's identifier, com.derodiv.vorntext",
  { timeout: 60000, skip },
  async (t) => {
    const program = launchProgram();
    t.after(program.stop);
    const ids = await eventually(async () => {
      const found = await appIds(program.pid);
      return found.length > 0 ? found : null;
    }, 30000);
    assert.deepEqual(ids, ["com.derodiv.vorntext"]);
  },
);
