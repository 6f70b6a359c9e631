// A GlobalShortcuts portal that answers wrongly or never (scripts/desktop-session.sh --wayland):
// any program on the session bus may own the portal's name. The program never takes a wrong
// answer for a right one, refuses the key with its text instead, and a request that gets no
// answer ends after a time limit, so that the page's fallback key runs and later registrations
// go on.
import { test } from "node:test";
import assert from "node:assert/strict";
import { isAlive } from "../e2e/lib/program.mjs";
import { invokeInPage } from "../e2e/lib/bridge.mjs";
import { eventually } from "../e2e/lib/desktop.mjs";
import { startWorkspace } from "../e2e/lib/workspace.mjs";
import { onWayland, portal, windowOf } from "../e2e/lib/wayland.mjs";

const skip = onWayland() ? false : "runs inside scripts/desktop-session.sh --wayland";
const NOT_BOUND = "HotKey not bound by the desktop: Control+Space";

const label = (driver) =>
  driver.executeScript(
    "return [...document.querySelectorAll('kbd')].map((k) => k.textContent).join(' | ')",
  );

test(
  "malformed portal answers are refusals: the program lives on and a proper answer binds the key",
  { timeout: 90000, skip },
  async (t) => {
    // From the first start on: a session handle that is no object path.
    await portal.malform("session-handle-text");
    t.after(() => portal.malform(""));
    const { driver, pid } = await startWorkspace(t);
    const register = () =>
      invokeInPage(driver, "plugin:global-shortcut|register", {
        shortcuts: ["CommandOrControl+Space"],
        handler: "__CHANNEL__:7",
      });
    for (const kind of [
      "session-handle-text",
      "session-handle-number",
      "response-signature",
      "shortcuts-type",
    ]) {
      await portal.malform(kind);
      assert.deepEqual(await register(), { ok: false, error: NOT_BOUND }, kind);
      assert.ok(isAlive(pid), `the program ended after ${kind}`);
    }
    assert.ok((await windowOf(pid)) !== null);
    await portal.malform("");
    assert.deepEqual(await register(), { ok: true, value: null });
  },
);

test(
  "a bind the portal never answers is refused after the time limit; the fallback key is bound after it",
  { timeout: 120000, skip },
  async (t) => {
    await portal.silence(["CTRL+space"]);
    t.after(() => portal.silence([]));
    const from = (await portal.calls()).length;
    const { driver } = await startWorkspace(t);
    assert.ok(
      await eventually(async () => (await label(driver)) === "Ctrl+Shift+Space", 90000, 500),
      `the label says ${await label(driver)}`,
    );
    const binds = (await portal.calls())
      .slice(from)
      .filter((entry) => entry.call === "BindShortcuts")
      .map((entry) => entry.shortcuts[0].preferred_trigger);
    assert.equal(binds.at(-1), "CTRL+SHIFT+space");
    assert.ok(binds.includes("CTRL+space"));
  },
);
