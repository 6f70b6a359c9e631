// The summon key and the window on a Wayland desktop (scripts/desktop-session.sh --wayland): the
// key bound through the desktop portal, its press bringing the hidden window back with the
// clipboard's text, Copy & Hide for other Wayland programs, the fallback key when the portal or
// the user refuses, the tray where no portal exists, and the clipboard watch while the window is
// hidden: through the compositor's clipboard access for programs without the keyboard, or, where
// the compositor has none, once the window has the keyboard again.
import { readFileSync } from "node:fs";
import { test } from "node:test";
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";
import { invokeInPage } from "../e2e/lib/bridge.mjs";
import { eventually, sleep, clickTrayItem, findTray } from "../e2e/lib/desktop.mjs";
import { INPUT, OUTPUT, startWorkspace } from "../e2e/lib/workspace.mjs";
import {
  clipboardText,
  onWayland,
  ownClipboard,
  portal,
  startOtherWindow,
  windowOf,
  windows,
  wtype,
} from "../e2e/lib/wayland.mjs";

const skip = onWayland() ? false : "runs inside scripts/desktop-session.sh --wayland";
const TEXT = "the road of one request\nfrom the clipboard to the output";
const TITLED = "The Road Of One Request\nFrom The Clipboard To The Output";

// Gone, or ended and waiting for its parent (the WebDriver) to collect it.
function ended(pid) {
  try {
    return /\) Z /.test(readFileSync(`/proc/${pid}/stat`, "utf8"));
  } catch {
    return true;
  }
}

const value = (driver, selector) =>
  driver.executeScript("return document.querySelector(arguments[0])?.value ?? null", selector);
// The key the controls bar tells the user to press.
const label = (driver) =>
  driver.executeScript(
    "return [...document.querySelectorAll('kbd')].map((k) => k.textContent).join(' | ')",
  );

// The portal calls made since `from` (an index into the stand-in's log).
async function callsSince(from) {
  return (await portal.calls()).slice(from);
}

async function bindsSince(from, count = 1) {
  const binds = await eventually(async () => {
    const found = (await callsSince(from)).filter((entry) => entry.call === "BindShortcuts");
    return found.length >= count ? found : null;
  }, 20000);
  assert.ok(
    binds,
    `expected ${count} BindShortcuts calls: ${JSON.stringify(await callsSince(from))}`,
  );
  return binds;
}

// The page's own close button hides the window; a WebDriver click would wait on the hidden window.
async function hide(driver, pid) {
  await driver.executeScript(
    "setTimeout(() => document.querySelector('.titlebar-btn.close-btn').click(), 0)",
  );
  assert.ok(await eventually(async () => (await windowOf(pid)) === null), "the window stayed");
}

test(
  "the summon key is bound at start through the portal, in one session, with Ctrl+Space",
  { timeout: 60000, skip },
  async (t) => {
    // The user takes a moment in the desktop's dialog: the page reloads while it is open.
    await portal.delay(2500);
    t.after(() => portal.delay(0));
    const from = (await portal.calls()).length;
    const { driver } = await startWorkspace(t); // two page loads: each registers the key
    const [bind] = await bindsSince(from);
    assert.deepEqual(bind.shortcuts, [
      {
        id: "Control+Space",
        description: "VornText hot-key Control+Space",
        preferred_trigger: "CTRL+space",
      },
    ]);
    assert.equal(bind.answer, 0);
    await sleep(3500); // the reloaded page has asked again, and the dialog is answered
    assert.equal(await label(driver), "Ctrl+Space");
    const calls = await callsSince(from);
    assert.deepEqual(
      calls.map((entry) => entry.call),
      ["Register", "CreateSession", "BindShortcuts"],
      "a reload registers the key again without a new session or a new question to the user",
    );
    assert.equal(calls[0].app_id, "com.derodiv.vorntext");
    assert.equal(bind.session, calls[1].session);
  },
);

test(
  "a press shows the hidden window with the keyboard, the clipboard's text and its output; Ctrl+Enter copies and hides",
  { timeout: 90000, skip },
  async (t) => {
    // Another program has the keyboard: only the press's activation token may take it away.
    const other = await startOtherWindow("Another program");
    t.after(other.stop);
    const from = (await portal.calls()).length;
    const { driver, pid } = await startWorkspace(t);
    await bindsSince(from);
    await sleep(1000); // the reloaded page has its channel registered again
    await hide(driver, pid);
    const owner = await ownClipboard(TEXT);
    t.after(owner.stop);

    assert.equal(await portal.activate("Control+Space"), true, "the press carried no token");
    const shown = await eventually(async () => (await windowOf(pid))?.focused, 10000);
    assert.ok(
      shown,
      `the window was not shown with the focus: ${JSON.stringify(await windowOf(pid))}`,
    );
    assert.ok(
      await eventually(async () => (await value(driver, INPUT)) === TEXT, 10000),
      `the input holds ${JSON.stringify(await value(driver, INPUT))}`,
    );
    assert.ok(
      await eventually(async () => (await value(driver, OUTPUT)) === TITLED),
      "no Title Case output",
    );

    await driver.findElement(By.css(INPUT)).click(); // the focus inside the main view
    await wtype("-M", "ctrl", "-k", "Return", "-m", "ctrl");
    assert.ok(await eventually(async () => (await windowOf(pid)) === null), "not hidden");
    assert.equal(await clipboardText(), TITLED);
    assert.equal(await value(driver, INPUT), TEXT, "Ctrl+Enter put no line break into the input");
  },
);

test(
  "a key the portal refuses leads to the fallback Ctrl+Shift+Space",
  { timeout: 60000, skip },
  async (t) => {
    await portal.refuse(["CTRL+space"]);
    t.after(() => portal.refuse([]));
    const from = (await portal.calls()).length;
    const { driver, pid } = await startWorkspace(t);
    // Each of the two page loads asks for Ctrl+Space and then for the fallback; the answers may
    // interleave, but Ctrl+Space is always refused and the fallback bound.
    const outcome = (bind) => `${bind.shortcuts[0].preferred_trigger} ${bind.answer}`;
    const binds = await eventually(async () => {
      const found = (await callsSince(from)).filter((entry) => entry.call === "BindShortcuts");
      return found.some((bind) => outcome(bind) === "CTRL+SHIFT+space 0") ? found : null;
    }, 20000);
    assert.ok(binds, `no fallback bound: ${JSON.stringify(await callsSince(from))}`);
    assert.deepEqual([...new Set(binds.map(outcome))].sort(), [
      "CTRL+SHIFT+space 0",
      "CTRL+space 1",
    ]);
    assert.ok(
      await eventually(async () => (await label(driver)) === "Ctrl+Shift+Space"),
      `the label says ${await label(driver)}`,
    );

    await sleep(1000);
    await hide(driver, pid);
    assert.equal(await portal.activate("Control+Shift+Space"), true);
    assert.ok(await eventually(async () => (await windowOf(pid)) !== null, 10000), "not shown");
  },
);

test(
  "without the portal the key is refused with its text, and the tray still shows the window and quits",
  { timeout: 60000, skip },
  async (t) => {
    await portal.withdraw();
    t.after(portal.restore);
    const { driver, pid } = await startWorkspace(t);
    const answer = await invokeInPage(driver, "plugin:global-shortcut|register", {
      shortcuts: ["CommandOrControl+Space"],
      handler: "__CHANNEL__:7",
    });
    assert.deepEqual(answer, {
      ok: false,
      error: "HotKey not bound by the desktop: Control+Space",
    });
    // Both keys refused (the page's own two tries may still be under way): nothing names a key,
    // and the controls bar points to the tray.
    assert.ok(
      await eventually(async () => (await label(driver)) === ""),
      `the label says ${await label(driver)}`,
    );
    assert.ok(
      (
        await driver.executeScript("return document.querySelector('.controls-bar').innerText")
      ).includes("Both summon keys are unavailable: open VornText from the tray icon"),
    );

    const tray = await findTray(pid);
    await hide(driver, pid);
    await clickTrayItem(tray, "Show Workspace");
    assert.ok(
      await eventually(async () => (await windowOf(pid)) !== null),
      "the tray did not show it",
    );
    await clickTrayItem(tray, "Quit VornText");
    assert.ok(await eventually(() => ended(pid), 10000), "Quit did not end the program");
  },
);

// The notifications the clipboard watch raised, as the notification stand-in logged them.
const watchNotes = () =>
  readFileSync(process.env.VORNTEXT_TEST_NOTIFY_LOG, "utf8")
    .split("\n")
    .filter(Boolean)
    .map((line) => JSON.parse(line))
    .filter((record) => record.title === "VornText Background")
    .map((record) => record.body);

test(
  "a /vorn command another program copies while the window is hidden raises one notification",
  { timeout: 60000, skip },
  async (t) => {
    const before = watchNotes().length;
    const other = await startOtherWindow("Another program");
    t.after(other.stop);
    const { driver, pid } = await startWorkspace(t);
    await sleep(1000);
    await hide(driver, pid);
    assert.equal((await windows()).find((window) => window.focused)?.pid, other.pid);
    const owner = await ownClipboard("/vorn translate this");
    t.after(owner.stop);
    assert.ok(
      await eventually(async () => watchNotes().length > before, 10000),
      "no notification while the window was hidden",
    );
    await sleep(3000); // later ticks of the watch see the same text
    assert.deepEqual(watchNotes().slice(before), [
      "Command recognized: translate this. Processing natively!",
    ]);
    await owner.stop();

    // A text of megabytes arrives whole through the pipe, in many reads: its digest is new, and
    // the watch tells how it begins.
    const long = await ownClipboard(`/vorn ${"x".repeat(4 * 1024 * 1024)}`);
    t.after(long.stop);
    assert.ok(
      await eventually(async () => watchNotes().length > before + 1, 15000),
      "no notification for the long command",
    );
    await sleep(2000);
    assert.deepEqual(watchNotes().slice(before + 1), [
      `Command recognized: ${"x".repeat(994)}\u2026. Processing natively!`,
    ]);
    assert.equal(await windowOf(pid), null, "the window came back by itself");
  },
);

test(
  "where the desktop shows the clipboard only to the focused program, a /vorn command copied while hidden is recognised when a press brings the window back",
  { timeout: 60000, skip },
  async (t) => {
    const before = watchNotes().length;
    const other = await startOtherWindow("Another program");
    t.after(other.stop);
    const from = (await portal.calls()).length;
    // As on a desktop whose compositor has no clipboard access for programs without the keyboard.
    const { driver, pid } = await startWorkspace(t, {
      env: { VORNTEXT_TEST_FAIL: "data-control" },
    });
    await bindsSince(from);
    await sleep(1000);
    await hide(driver, pid);
    const owner = await ownClipboard("/vorn while hidden");
    t.after(owner.stop);
    await sleep(3000);
    assert.deepEqual(watchNotes().slice(before), []);

    await portal.activate("Control+Space");
    assert.ok(
      await eventually(async () => watchNotes().length > before, 10000),
      "no notification once the window had the keyboard",
    );
    assert.deepEqual(watchNotes().slice(before), [
      "Command recognized: while hidden. Processing natively!",
    ]);
  },
);
