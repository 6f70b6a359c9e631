// The portal's session as a thing that ends (scripts/desktop-session.sh --wayland): the portal
// starts over, gives up its name for a while, or closes the session; the user allows a key after
// the program stopped waiting; the portal floods the program with presses. The summon key comes
// back by itself, the label names a key only while the desktop delivers it, and presses reach the
// page folded into one summon.
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { test } from "node:test";
import assert from "node:assert/strict";
import { invokeInPage } from "../e2e/lib/bridge.mjs";
import { memoryKiB } from "../e2e/lib/program.mjs";
import { eventually, sleep } from "../e2e/lib/desktop.mjs";
import { INPUT, startWorkspace } from "../e2e/lib/workspace.mjs";
import { onWayland, ownClipboard, portal, windowOf } from "../e2e/lib/wayland.mjs";

const skip = onWayland() ? false : "runs inside scripts/desktop-session.sh --wayland";
const NOT_BOUND = "HotKey not bound by the desktop: Control+Space";

// The key the controls bar names ("" when it names none).
const label = (driver) =>
  driver.executeScript(
    "return [...document.querySelectorAll('kbd')].map((k) => k.textContent).join(' | ')",
  );
const value = (driver, selector) =>
  driver.executeScript("return document.querySelector(arguments[0])?.value ?? null", selector);

async function callsSince(from) {
  return (await portal.calls()).slice(from);
}

async function labelBecomes(driver, expected, ms = 10000) {
  assert.ok(
    await eventually(async () => (await label(driver)) === expected, ms, 100),
    `the label says ${JSON.stringify(await label(driver))}, not ${JSON.stringify(expected)}`,
  );
}

async function hide(driver, pid) {
  await driver.executeScript(
    "setTimeout(() => document.querySelector('.titlebar-btn.close-btn').click(), 0)",
  );
  assert.ok(await eventually(async () => (await windowOf(pid)) === null), "the window stayed");
}

// A press of `id` brings the hidden window back.
async function pressShows(driver, pid, id) {
  await hide(driver, pid);
  await portal.activate(id);
  return eventually(async () => (await windowOf(pid)) !== null, 10000);
}

// A started program with the summon key bound and the label saying so.
async function boundWorkspace(t, options) {
  const program = await startWorkspace(t, options);
  await labelBecomes(program.driver, "Ctrl+Space");
  await sleep(1000); // the reloaded page's registration is in place
  return program;
}

test(
  "the summon key comes back by itself when the portal's session ends, and the label names no key meanwhile",
  { timeout: 240000, skip },
  async (t) => {
    const { driver, pid } = await boundWorkspace(t);
    const cases = [
      {
        name: "the portal ends and starts over as a fresh process",
        end: () => portal.restart(4000),
        gone: true,
        back: () => portal.back(),
      },
      {
        name: "the portal gives up its name and takes it back",
        end: () => portal.withdraw(),
        gone: true,
        back: () => portal.restore(),
      },
      { name: "the portal closes the session", end: () => portal.closeSessions(), gone: false },
    ];
    for (const { name, end, gone, back } of cases) {
      const from = (await portal.calls()).length;
      await end();
      if (gone) {
        await labelBecomes(driver, "");
        assert.equal(await windowOf(pid).then((w) => w !== null), true, name);
        await back();
      }
      await labelBecomes(driver, "Ctrl+Space");
      const calls = (await callsSince(from)).map((entry) => entry.call);
      assert.ok(calls.includes("CreateSession"), `${name}: no new session: ${calls}`);
      assert.ok(calls.includes("BindShortcuts"), `${name}: the key was not bound again: ${calls}`);
      assert.ok(await pressShows(driver, pid, "Control+Space"), `${name}: the press was lost`);
    }
  },
);

test(
  "a registration answers success only for a key the portal holds now",
  { timeout: 90000, skip },
  async (t) => {
    const { driver } = await boundWorkspace(t);
    const register = async () => {
      assert.deepEqual(await invokeInPage(driver, "plugin:global-shortcut|unregister_all", {}), {
        ok: true,
        value: null,
      });
      return invokeInPage(driver, "plugin:global-shortcut|register", {
        shortcuts: ["CommandOrControl+Space"],
        handler: "__CHANNEL__:7",
      });
    };
    await portal.withdraw();
    t.after(portal.restore);
    await labelBecomes(driver, "");
    assert.deepEqual(await register(), { ok: false, error: NOT_BOUND });

    await portal.restore();
    const from = (await portal.calls()).length;
    assert.deepEqual(await register(), { ok: true, value: null });
    const calls = (await callsSince(from)).map((entry) => entry.call);
    assert.ok(calls.includes("BindShortcuts"), `bound without asking the portal: ${calls}`);
  },
);

test(
  "a key the user allows after the time limit is taken: each request is closed when the program stops waiting, the label names the key and every key the portal holds summons",
  { timeout: 240000, skip },
  async (t) => {
    // Every answer comes 26 s after the question, 6 s past the program's time limit.
    await portal.delay(26000);
    t.after(() => portal.delay(0));
    let from = (await portal.calls()).length;
    const { driver, pid } = await startWorkspace(t);
    // Both page loads ask for Ctrl+Space; each bind ends at the time limit and is granted later.
    const closes = async () =>
      (await callsSince(from)).filter((entry) => entry.call === "Request.Close").length;
    assert.ok(await eventually(async () => (await closes()) >= 2, 90000, 500), "no Request.Close");
    await sleep(8000); // the late grants have come
    await labelBecomes(driver, "Ctrl+Space");
    // The keys the current session holds: those granted since it was opened.
    const granted = async () =>
      new Set(
        (await callsSince(from))
          .filter((entry) => entry.call === "BindShortcuts" && entry.answer === 0)
          .flatMap((entry) => entry.shortcuts.map((shortcut) => shortcut.id)),
      );
    const closedEach = async () => {
      const calls = await callsSince(from);
      const binds = calls.filter((entry) => entry.call === "BindShortcuts").length;
      const closed = calls.filter((entry) => entry.call === "Request.Close").length;
      assert.ok(binds >= 1 && closed >= binds, `requests left open: ${JSON.stringify(calls)}`);
    };
    await closedEach();

    // The desktop ends the session: the key is asked for again, and again allowed late.
    from = (await portal.calls()).length;
    await portal.closeSessions();
    await labelBecomes(driver, "");
    await sleep(21000); // past the time limit: still no key
    assert.equal(await label(driver), "");
    await labelBecomes(driver, "Ctrl+Space", 30000);
    await closedEach();
    assert.equal(
      (await callsSince(from)).filter((entry) => entry.call === "CreateSession").length,
      1,
    );

    await portal.delay(0);
    for (const id of await granted()) {
      assert.ok(await pressShows(driver, pid, id), `a press of ${id} was lost`);
    }
  },
);

// The host's resident and proportional memory in kB.
function memoryOf(pid) {
  const rss = memoryKiB(pid, "VmRSS");
  const pss = Number(/Pss:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"))[1]);
  return { rss, pss };
}

test(
  "a flood of presses from the portal is one summon; the bridge keeps answering and memory stays flat",
  { timeout: 180000, skip },
  async (t) => {
    const dir = mkdtempSync(path.join(tmpdir(), "vorntext-flood-"));
    t.after(() => rmSync(dir, { recursive: true, force: true }));
    const trace = path.join(dir, "bridge.trace");
    const { driver, pid } = await boundWorkspace(t, {
      env: { VORNTEXT_TEST_BRIDGE_TRACE: trace },
    });
    await hide(driver, pid);
    const owner = await ownClipboard("flooded");
    t.after(owner.stop);
    await sleep(2000);
    const before = memoryOf(pid);
    const traced = (event) =>
      readFileSync(trace, "utf8")
        .split("\n")
        .filter((line) => line.split(" ")[1] === event).length;
    const showsBefore = traced("plugin:window|show");

    let flooding = true;
    const started = Date.now();
    const flood = portal.flood("Control+Space", 100000).finally(() => {
      flooding = false;
    });
    let longest = 0;
    let peak = before;
    while (flooding) {
      const start = Date.now();
      const answer = await invokeInPage(driver, "plugin:autostart|is_enabled");
      longest = Math.max(longest, Date.now() - start);
      assert.equal(answer.ok, true, JSON.stringify(answer));
      const now = memoryOf(pid);
      if (now.rss > peak.rss) peak = now;
      await sleep(100);
    }
    assert.equal(await flood, 100000);
    const floodMs = Date.now() - started;
    assert.ok(await eventually(async () => (await windowOf(pid)) !== null, 10000), "not shown");
    assert.ok(
      await eventually(async () => (await value(driver, INPUT)) === "flooded", 10000),
      `the input holds ${JSON.stringify(await value(driver, INPUT))}`,
    );
    await sleep(3000); // whatever the flood left behind has run by now
    const after = memoryOf(pid);
    const shows = traced("plugin:window|show") - showsBefore;
    t.diagnostic(
      `flood of ${floodMs} ms: ${traced("hot-key-pressed")} presses delivered, ${shows} shows; longest bridge answer ${longest} ms; ` +
        `host RSS ${before.rss} -> peak ${peak.rss} -> ${after.rss} kB, PSS ${before.pss} -> ${after.pss} kB`,
    );
    assert.ok(shows >= 1 && shows < 1000, `${shows} summons for 100000 presses`);
    assert.ok(longest < 5000, `a bridge answer took ${longest} ms`);
    assert.ok(after.rss - before.rss < 40 * 1024, `the host grew by ${after.rss - before.rss} kB`);
  },
);
