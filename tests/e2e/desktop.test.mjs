// The desktop services of the real program: the summon hot-key, the clipboard, the window's own
// controls with the title bar's drag area, and the tray icon with its menu. A window manager runs
// for this file, as on a user's desktop.
import { spawn } from "node:child_process";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import {
  ROOT,
  endProcess,
  exitWithin,
  isAlive,
  launchProgram,
  memoryKiB,
  startProgram,
} from "./lib/program.mjs";
import { findWindows } from "./lib/x11.mjs";
import { invokeInPage } from "./lib/bridge.mjs";
import {
  activeWindow,
  clickTrayItem,
  clipboardText,
  eventually,
  findTray,
  gdbus,
  ownClipboard,
  sleep,
  startOtherWindow,
  startWindowManager,
  summonUntilShown,
  trayMenu,
  viewable,
  windowPosition,
  windowState,
  xdotool,
} from "./lib/desktop.mjs";

let windowManager;
before(async () => {
  windowManager = await startWindowManager();
  // The onboarding covers the title bar at a first start; these tests are about the window.
  // The page's storage lasts for the whole session, so one start settles it for every program.
  const settle = await startProgram();
  try {
    await pageRendered(settle.driver);
    await settle.driver.executeScript("localStorage.setItem('vorntext_onboarded', 'true')");
  } finally {
    await settle.quit();
  }
});
after(() => windowManager?.stop());

async function pageRendered(driver) {
  await driver.wait(
    () => driver.executeScript("return document.querySelector('.custom-titlebar') !== null"),
    15000,
    "the page did not render its title bar",
  );
}

// The summon key as the controls bar names it.
const kbd = (driver) =>
  driver.executeScript(
    "return [...document.querySelectorAll('kbd')].map((k) => k.textContent).join(' | ')",
  );

async function call(driver, cmd, args = {}) {
  const answer = await invokeInPage(driver, cmd, args);
  assert.notEqual(answer.taken, false, `no host took ${cmd}`);
  return answer;
}

async function mainWindow(pid) {
  const [id] = await findWindows(pid);
  assert.ok(id, "the window main was not found");
  return id;
}

describe("summon hot-key", () => {
  let first;
  // The program's own page keeps its channels to itself; a document of the program's origin
  // without the page (its icon) lets the test stand in for the page's channel delivery.
  const CHANNEL = 41;
  const received = (driver) => driver.executeScript("return window.received ?? []");
  const clear = (driver) => driver.executeScript("window.received = []");

  before(async () => {
    first = await startProgram();
    await pageRendered(first.driver);
    await sleep(500); // the page registers its own summon key at start
    await first.driver.get("vorntext://localhost/favicon.png");
    await first.driver.executeScript(
      "window.__VORNTEXT_DELIVER__ = (id, payload) => (window.received ??= []).push({id, payload: JSON.parse(payload)});",
    );
    // The page of the program registered the key at its start and is gone now: free it.
    assert.deepEqual(await call(first.driver, "plugin:global-shortcut|unregister_all"), {
      ok: true,
      value: null,
    });
    const registered = await call(first.driver, "plugin:global-shortcut|register", {
      shortcuts: ["CommandOrControl+Space"],
      handler: `__CHANNEL__:${CHANNEL}`,
    });
    assert.deepEqual(registered, { ok: true, value: null });
  });
  after(() => first?.quit());

  async function events(count) {
    const got = await eventually(async () => {
      const now = await received(first.driver);
      return now.length >= count ? now : null;
    });
    const all = (await received(first.driver)) ?? [];
    assert.ok(got, `expected ${count} events, got ${JSON.stringify(all)}`);
    await sleep(300); // nothing more may follow
    return received(first.driver);
  }

  test(
    "a press of the key reaches the channel as Pressed, then Released",
    { timeout: 30000 },
    async () => {
      await clear(first.driver);
      await xdotool("key", "ctrl+space");
      const got = await events(2);
      assert.equal(got.length, 2);
      for (const event of got) assert.equal(event.id, CHANNEL);
      assert.deepEqual(
        got.map((event) => event.payload.state),
        ["Pressed", "Released"],
      );
      assert.equal(got[0].payload.shortcut, "Control+Space");
      assert.equal(typeof got[0].payload.id, "number");
      assert.deepEqual(Object.keys(got[0].payload).sort(), ["id", "shortcut", "state"]);
    },
  );

  test("other keys do not fire it", { timeout: 30000 }, async () => {
    await clear(first.driver);
    for (const keys of ["ctrl+shift+space", "space", "ctrl+alt+space", "ctrl+a"])
      await xdotool("key", keys);
    await sleep(500);
    assert.deepEqual(await received(first.driver), []);
  });

  test(
    "holding the keys gives one press; letting go of Ctrl first still releases",
    { timeout: 30000 },
    async () => {
      await clear(first.driver);
      await xdotool("keydown", "ctrl+space");
      await sleep(1200);
      await xdotool("keyup", "ctrl+space");
      await xdotool("keydown", "ctrl+space");
      await xdotool("keyup", "ctrl");
      await xdotool("keyup", "space");
      const got = await events(4);
      assert.deepEqual(
        got.map((event) => event.payload.state),
        ["Pressed", "Released", "Pressed", "Released"],
      );
    },
  );

  test("Caps Lock and Num Lock do not get in the way", { timeout: 30000 }, async () => {
    for (const lock of ["Caps_Lock", "Num_Lock"]) {
      await clear(first.driver);
      await xdotool("key", lock);
      try {
        await xdotool("key", "ctrl+space");
        const got = await events(2);
        assert.equal(got.length, 2, lock);
      } finally {
        await xdotool("key", lock);
      }
    }
  });

  test(
    "a second running copy is told the key is taken, and may take it once it is free",
    { timeout: 90000 },
    async (t) => {
      const second = await startProgram();
      t.after(second.quit);
      await pageRendered(second.driver);
      // Its page met the taken key at start and took the fallback; let go of it to try by hand.
      assert.ok(
        await eventually(async () => (await kbd(second.driver)) === "Ctrl+Shift+Space", 10000),
        `the second copy shows ${await kbd(second.driver)}`,
      );
      assert.deepEqual(await call(second.driver, "plugin:global-shortcut|unregister_all"), {
        ok: true,
        value: null,
      });
      const taken = await call(second.driver, "plugin:global-shortcut|register", {
        shortcuts: ["CommandOrControl+Space"],
        handler: "__CHANNEL__:900",
      });
      // Only a key of this very program is "already registered": the other copy is told the key
      // is taken, so that its page tries the fallback key.
      assert.deepEqual(taken, {
        ok: false,
        error: "HotKey taken by another program: Control+Space",
      });
      // Nothing of the refused registration stays behind: the first copy still gets the key.
      await clear(first.driver);
      await xdotool("key", "ctrl+space");
      assert.equal((await events(2)).length, 2);

      const fallback = await call(second.driver, "plugin:global-shortcut|register", {
        shortcuts: ["CommandOrControl+Shift+Space"],
        handler: "__CHANNEL__:901",
      });
      assert.deepEqual(fallback, { ok: true, value: null });

      assert.deepEqual(await call(first.driver, "plugin:global-shortcut|unregister_all"), {
        ok: true,
        value: null,
      });
      await clear(first.driver);
      await xdotool("key", "ctrl+space");
      await sleep(400);
      assert.deepEqual(await received(first.driver), [], "the key still reaches the first copy");
      const free = await call(second.driver, "plugin:global-shortcut|register", {
        shortcuts: ["CommandOrControl+Space"],
        handler: "__CHANNEL__:902",
      });
      assert.deepEqual(free, { ok: true, value: null });
    },
  );

  test(
    "register refuses what it cannot read, any key but the summon key and its fallback, and a key registered already",
    { timeout: 30000 },
    async () => {
      const cases = [
        [
          ["Ctrl+Spacebar"],
          'Cannot read the hot-key "Ctrl+Spacebar": "Spacebar" is neither a modifier nor a key',
        ],
        [
          ["CommandOrControl+Shift"],
          'Cannot read the hot-key "CommandOrControl+Shift": it names modifiers but no key',
        ],
        [
          ["CommandOrControl+Shift+Space", "Ctrl+Shift+Space"],
          "HotKey already registered: Control+Shift+Space",
        ],
        // Only the summon key and its fallback: never a key that other programs rely on for
        // editing, nor one the desktop keeps for itself, nor plain typing.
        ...[
          ["Control+C", "Control+C"],
          ["Control+V", "Control+V"],
          ["Control+L", "Control+L"],
          ["Super+L", "Super+L"],
          ["Control+Alt+Delete", "Control+Alt+Delete"],
          ["Control+Shift+Escape", "Control+Shift+Escape"],
          ["Super+PrintScreen", "Super+PrintScreen"],
          ["Alt+F5", "Alt+F5"],
          ["Alt+Space", "Alt+Space"],
          ["KeyA", "A"],
          ["Space", "Space"],
          ["Shift+Enter", "Shift+Enter"],
        ].map(([key, printed]) => [
          [key],
          `Only Control+Space and Control+Shift+Space can be global hot-keys of VornText, not ${printed}`,
        ]),
        // One refused key refuses the list: the summon key before it is not taken either.
        [
          ["CommandOrControl+Space", "Control+C"],
          "Only Control+Space and Control+Shift+Space can be global hot-keys of VornText, not Control+C",
        ],
      ];
      for (const [shortcuts, error] of cases) {
        const answer = await call(first.driver, "plugin:global-shortcut|register", {
          shortcuts,
          handler: `__CHANNEL__:${CHANNEL}`,
        });
        assert.deepEqual(answer, { ok: false, error }, JSON.stringify(shortcuts));
      }
      // Nothing of a refused list was kept: the key is free to register.
      assert.deepEqual(
        await call(first.driver, "plugin:global-shortcut|register", {
          shortcuts: ["CommandOrControl+Shift+Space"],
          handler: `__CHANNEL__:${CHANNEL}`,
        }),
        { ok: true, value: null },
      );
    },
  );
});

test(
  "the summon key brings the hidden window back with the clipboard's text",
  { timeout: 90000 },
  async (t) => {
    const program = await startProgram();
    t.after(program.quit);
    const { driver, pid } = program;
    await pageRendered(driver);
    const id = await mainWindow(pid);
    const input = 'textarea[aria-label="Original Text"]';
    await driver.executeScript(
      `const field = document.querySelector(arguments[0]); field.focus();`,
      input,
    );
    const other = await startOtherWindow("Another program");
    t.after(other.stop);

    // The page's own close button hides the window; the program goes on in the background.
    const origin = await windowPosition(id);
    const close = await driver.executeScript(
      `const box = document.querySelector('.close-btn').getBoundingClientRect();
       return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };`,
    );
    await xdotool("mousemove", origin.x + close.x, origin.y + close.y);
    await xdotool("click", 1);
    assert.ok(await eventually(async () => !(await viewable(id))), "the window was not hidden");

    const text = "summoned text ✓";
    const owner = await ownClipboard(text);
    t.after(owner.stop);
    const shown = await summonUntilShown(id);
    assert.ok(shown, "the summon key did not show the window");
    assert.ok(
      await eventually(async () => (await activeWindow()) === id),
      "the window has not the focus",
    );
    assert.ok(
      await eventually(
        async () =>
          (await driver.executeScript(
            "return document.querySelector(arguments[0]).value",
            input,
          )) === text,
      ),
      "the input does not hold the clipboard's text",
    );
  },
);

test(
  "Ctrl+Space held by another program: the page falls back to Ctrl+Shift+Space, which summons it",
  { timeout: 90000 },
  async (t) => {
    // An input method, say: another X client with a grab of Ctrl+Space.
    const grabber = spawn(
      "/usr/bin/python3",
      [path.join(ROOT, "tests/desktop/x_key_grabber.py"), "control", "space"],
      { stdio: ["ignore", "pipe", "inherit"] },
    );
    t.after(() => endProcess(grabber.pid));
    const said = await new Promise((resolve) => {
      grabber.stdout.once("data", (chunk) => resolve(String(chunk).trim()));
      grabber.once("exit", () => resolve("ended"));
    });
    assert.equal(said, "grabbed");

    const program = await startProgram();
    t.after(program.quit);
    const { driver, pid } = program;
    await pageRendered(driver);
    assert.ok(
      await eventually(async () => (await kbd(driver)) === "Ctrl+Shift+Space", 10000),
      `the page shows ${await kbd(driver)}`,
    );
    assert.deepEqual(
      await call(driver, "plugin:global-shortcut|register", {
        shortcuts: ["CommandOrControl+Space"],
        handler: "__CHANNEL__:77",
      }),
      { ok: false, error: "HotKey taken by another program: Control+Space" },
    );

    const id = await mainWindow(pid);
    await driver.executeScript(
      "setTimeout(() => document.querySelector('.titlebar-btn.close-btn').click(), 0)",
    );
    assert.ok(await eventually(async () => !(await viewable(id))), "the window was not hidden");
    await xdotool("key", "ctrl+shift+space");
    assert.ok(await eventually(() => viewable(id)), "Ctrl+Shift+Space did not summon the window");
  },
);

test(
  "both summon keys held by other programs: the controls bar names no key and points to the tray",
  { timeout: 90000 },
  async (t) => {
    for (const keys of [
      ["control", "space"],
      ["control", "shift", "space"],
    ]) {
      const grabber = spawn(
        "/usr/bin/python3",
        [path.join(ROOT, "tests/desktop/x_key_grabber.py"), ...keys],
        { stdio: ["ignore", "pipe", "inherit"] },
      );
      t.after(() => endProcess(grabber.pid));
      const said = await new Promise((resolve) => {
        grabber.stdout.once("data", (chunk) => resolve(String(chunk).trim()));
        grabber.once("exit", () => resolve("ended"));
      });
      assert.equal(said, "grabbed");
    }

    const program = await startProgram();
    t.after(program.quit);
    const { driver } = program;
    await pageRendered(driver);
    const barText = () =>
      driver.executeScript("return document.querySelector('.controls-bar').innerText");
    assert.ok(
      await eventually(
        async () =>
          (await barText()).includes(
            "Both summon keys are unavailable: open VornText from the tray icon",
          ),
        10000,
      ),
      `the controls bar says ${await barText()}`,
    );
    assert.ok(!(await barText()).includes("Ctrl+Space"));
    assert.ok(!(await barText()).includes("Ctrl+Shift+Space"));
  },
);

describe("clipboard", () => {
  let program;
  before(async () => {
    program = await startProgram();
    await pageRendered(program.driver);
  });
  after(() => program?.quit());

  test("what the page writes is what other programs read", { timeout: 30000 }, async () => {
    for (const text of ["plain", "Zürich — 東京 🎉\nsecond line\ttab", " "]) {
      const answer = await call(program.driver, "plugin:clipboard-manager|write_text", { text });
      assert.deepEqual(answer, { ok: true, value: null });
      assert.equal(await clipboardText(), text);
    }
  });

  test(
    "what another program put there is what read_text answers",
    { timeout: 30000 },
    async (t) => {
      const text = "from xsel: ünïcödé ✓\nline two";
      const owner = await ownClipboard(text);
      t.after(owner.stop);
      assert.deepEqual(await call(program.driver, "plugin:clipboard-manager|read_text"), {
        ok: true,
        value: text,
      });
    },
  );

  test(
    "an image on the clipboard, or nothing at all, answers an error",
    { timeout: 30000 },
    async (t) => {
      const png = Buffer.from(
        "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg==",
        "base64",
      );
      const owner = await ownClipboard(png, "image/png");
      t.after(owner.stop);
      const expected = { ok: false, error: "The clipboard holds no text" };
      assert.deepEqual(await call(program.driver, "plugin:clipboard-manager|read_text"), expected);
      await owner.stop();
      assert.deepEqual(await call(program.driver, "plugin:clipboard-manager|read_text"), expected);
    },
  );
});

describe("window controls", () => {
  let program;
  let id;
  before(async () => {
    program = await startProgram();
    await pageRendered(program.driver);
    id = await mainWindow(program.pid);
  });
  after(() => program?.quit());

  // Clicked with the mouse as a user would: a WebDriver click waits for a window that may be gone.
  async function clickTitleBarButton(label) {
    const point = await program.driver.executeScript(
      `const box = document.querySelector('.titlebar-btn[aria-label="' + arguments[0] + '"]').getBoundingClientRect();
       return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };`,
      label,
    );
    const origin = await windowPosition(id);
    await xdotool("mousemove", origin.x + point.x, origin.y + point.y);
    await xdotool("click", 1);
  }

  test(
    "hidden by its close button, then shown and focused again",
    { timeout: 60000 },
    async (t) => {
      const other = await startOtherWindow("Another program");
      t.after(other.stop);
      assert.ok(
        await eventually(async () => (await activeWindow()) === other.id),
        "the other window has no focus",
      );

      await clickTitleBarButton("Close");
      assert.ok(
        await eventually(async () => !(await viewable(id))),
        "the close button did not hide the window",
      );
      assert.deepEqual(await call(program.driver, "plugin:window|show", { label: "main" }), {
        ok: true,
        value: null,
      });
      assert.deepEqual(await call(program.driver, "plugin:window|set_focus", { label: "main" }), {
        ok: true,
        value: null,
      });
      assert.ok(await eventually(() => viewable(id)), "the window is not shown");
      assert.ok(
        await eventually(async () => (await activeWindow()) === id),
        "the window has not the focus",
      );
    },
  );

  test("minimise and maximise change the window's state", { timeout: 60000 }, async () => {
    await clickTitleBarButton("Maximize");
    assert.ok(await eventually(async () => (await windowState(id)).maximized), "not maximised");
    await clickTitleBarButton("Maximize");
    assert.ok(await eventually(async () => !(await windowState(id)).maximized), "still maximised");

    await clickTitleBarButton("Minimize");
    assert.ok(await eventually(async () => (await windowState(id)).iconic), "not minimised");
    await call(program.driver, "plugin:window|set_focus", { label: "main" });
    assert.ok(await eventually(async () => !(await windowState(id)).iconic), "still minimised");
  });

  // A point of the title bar that is the marked bar itself, not one of its children.
  async function titleBarPoint() {
    const point = await program.driver.executeScript(`
      const bar = document.querySelector(".custom-titlebar");
      const box = bar.getBoundingClientRect();
      for (let x = Math.round(box.width / 2); x > 0; x -= 10) {
        const y = Math.round(box.top + box.height / 2);
        if (document.elementFromPoint(x, y) === bar) return { x, y };
      }
      return null;`);
    assert.ok(point, "no free spot on the title bar");
    const origin = await windowPosition(id);
    return { x: origin.x + point.x, y: origin.y + point.y };
  }

  test("a drag on the title bar moves the window", { timeout: 60000 }, async () => {
    const before = await windowPosition(id);
    const start = await titleBarPoint();
    await xdotool("mousemove", start.x, start.y);
    await xdotool("mousedown", 1);
    await sleep(1000);
    for (let step = 1; step <= 10; step += 1) {
      await xdotool("mousemove", start.x + step * 12, start.y + step * 9);
      await sleep(40);
    }
    await sleep(200);
    await xdotool("mouseup", 1);
    await sleep(200);
    // The move begins where the pointer is when the window manager takes it over: on a busy
    // machine that may be a few steps in, so the window follows every step from there on.
    const after = await windowPosition(id);
    const dx = after.x - before.x;
    const dy = after.y - before.y;
    const steps = dx / 12;
    assert.ok(
      Number.isInteger(steps) && steps >= 5 && steps <= 10 && dy === steps * 9,
      `the window went from ${JSON.stringify(before)} to ${JSON.stringify(after)}`,
    );
  });

  test("other presses do not move the window", { timeout: 60000 }, async () => {
    const pointOf = async (selector) => {
      const point = await program.driver.executeScript(
        `const box = document.querySelector(arguments[0]).getBoundingClientRect();
         return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };`,
        selector,
      );
      const origin = await windowPosition(id);
      return { x: origin.x + point.x, y: origin.y + point.y };
    };
    const presses = [
      { what: "the secondary button on the title bar", at: titleBarPoint, button: 3 },
      {
        what: "the primary button on a title bar button",
        at: () => pointOf('.titlebar-btn[aria-label="Minimize"]'),
        button: 1,
      },
      {
        what: "the primary button below the title bar",
        at: () => pointOf(".app-wrapper"),
        button: 1,
      },
    ];
    for (const { what, at, button } of presses) {
      const before = await windowPosition(id);
      const start = await at();
      await xdotool("mousemove", start.x, start.y);
      await xdotool("mousedown", button);
      await sleep(300);
      for (let step = 1; step <= 5; step += 1) {
        await xdotool("mousemove", start.x + step * 12, start.y + step * 9);
        await sleep(30);
      }
      await xdotool("mouseup", button);
      if (button === 3) await xdotool("key", "Escape"); // a context menu may have opened
      await sleep(300);
      assert.deepEqual(await windowPosition(id), before, what);
      assert.deepEqual(await windowState(id), { iconic: false, maximized: false }, what);
    }
  });

  test("a double click on the title bar toggles maximisation", { timeout: 60000 }, async () => {
    const point = await titleBarPoint();
    await xdotool("mousemove", point.x, point.y);
    await xdotool("click", "--repeat", 2, "--delay", 80, 1);
    assert.ok(await eventually(async () => (await windowState(id)).maximized), "not maximised");
    const again = await titleBarPoint();
    await xdotool("mousemove", again.x, again.y);
    await xdotool("click", "--repeat", 2, "--delay", 80, 1);
    assert.ok(await eventually(async () => !(await windowState(id)).maximized), "still maximised");
  });

  test("a label that names no window is an error", { timeout: 30000 }, async () => {
    for (const command of [
      "show",
      "hide",
      "set_focus",
      "minimize",
      "toggle_maximize",
      "start_dragging",
    ]) {
      assert.deepEqual(
        await call(program.driver, `plugin:window|${command}`, { label: "settings" }),
        {
          ok: false,
          error: 'There is no window labelled "settings"',
        },
      );
    }
  });
});

describe("tray icon", () => {
  // The close button at the right end of the 32 px title bar, clicked as a user would.
  // The page may still be loading when the window appears: click until the window goes (a late
  // second hide does no harm to a window that is to stay hidden).
  async function closeByTitleBar(id) {
    const geometry = await xdotool("getwindowgeometry", id);
    const width = Number(/Geometry: (\d+)x/.exec(geometry)[1]);
    const hidden = await eventually(
      async () => {
        await xdotool("mousemove", "--window", id, width - 20, 16);
        await xdotool("click", 1);
        return eventually(async () => !(await viewable(id)), 500);
      },
      20000,
      0,
    );
    assert.ok(hidden, "the close button did not hide the window");
  }

  test(
    "its menu reads Show Workspace above Quit VornText, enabled, without shortcuts",
    { timeout: 60000 },
    async (t) => {
      const program = launchProgram();
      t.after(program.stop);
      const tray = await findTray(program.pid);
      const items = await trayMenu(tray);
      assert.deepEqual(
        items.map((item) => item.label),
        ["Show Workspace", "Quit VornText"],
      );
      for (const item of items) {
        assert.doesNotMatch(item.properties, /'enabled': <false>/, item.label);
        assert.doesNotMatch(item.properties, /'visible': <false>/, item.label);
        assert.doesNotMatch(item.properties, /'shortcut'/, item.label);
      }
    },
  );

  test(
    "the tray item is titled VornText and has a tooltip, read one by one and all at once",
    { timeout: 60000 },
    async (t) => {
      const program = launchProgram();
      t.after(program.stop);
      const tray = await findTray(program.pid);
      const tooltip = "('', @a(iiay) [], 'VornText', 'Secure, offline-first text formatting')";
      const property = (name) =>
        gdbus(
          tray.service,
          tray.path,
          "org.freedesktop.DBus.Properties.Get",
          "org.kde.StatusNotifierItem",
          name,
        );
      assert.equal(await property("Title"), "(<'VornText'>,)");
      assert.equal(await property("ToolTip"), `(<${tooltip}>,)`);
      const all = await gdbus(
        tray.service,
        tray.path,
        "org.freedesktop.DBus.Properties.GetAll",
        "org.kde.StatusNotifierItem",
      );
      assert.match(all, /'Title': <'VornText'>/);
      assert.ok(all.includes(`'ToolTip': <${tooltip}>`), all);
      // The rest of the item is still there.
      assert.match(all, /'Menu': <objectpath '/);
    },
  );

  test(
    "Show Workspace brings a hidden window back with the focus",
    { timeout: 60000 },
    async (t) => {
      const program = await startProgram();
      t.after(program.quit);
      await pageRendered(program.driver);
      const tray = await findTray(program.pid);
      const id = await mainWindow(program.pid);
      const other = await startOtherWindow("Another program");
      t.after(other.stop);
      // One click: a second one could hide the window again after the tray showed it.
      const geometry = await xdotool("getwindowgeometry", id);
      await xdotool(
        "mousemove",
        "--window",
        id,
        Number(/Geometry: (\d+)x/.exec(geometry)[1]) - 20,
        16,
      );
      await xdotool("click", 1);
      assert.ok(
        await eventually(async () => !(await viewable(id)), 10000),
        "the window was not hidden",
      );

      await clickTrayItem(tray, "Show Workspace");
      assert.ok(await eventually(() => viewable(id)), "the window is not shown");
      assert.ok(
        await eventually(async () => (await activeWindow()) === id),
        "the window has not the focus",
      );
      // Once more while shown and focused: nothing changes, and the program runs on.
      await clickTrayItem(tray, "Show Workspace");
      await sleep(300);
      assert.ok(await viewable(id));
      assert.equal(await activeWindow(), id);
    },
  );

  test(
    "Quit VornText ends the program with 0 while the window is hidden",
    { timeout: 60000 },
    async (t) => {
      const program = launchProgram();
      t.after(program.stop);
      const tray = await findTray(program.pid);
      const id = await mainWindow(program.pid);
      await closeByTitleBar(id);
      await clickTrayItem(tray, "Quit VornText");
      const { code, signal } = await exitWithin(program, 10000);
      assert.deepEqual({ code, signal }, { code: 0, signal: null });
    },
  );

  test(
    "other programs' calls on the tray item that are refused or want no answer leave nothing behind",
    { timeout: 240000 },
    async (t) => {
      const program = launchProgram();
      t.after(program.stop);
      const tray = await findTray(program.pid);
      const resident = () => memoryKiB(program.pid, "VmRSS") / 1024;
      // 100,000 GetAll calls on objects that are not there, then as many that want no answer.
      const flood = async () => {
        const child = spawn(
          "/usr/bin/python3",
          [path.join(ROOT, "tests/desktop/tray_flood.py"), tray.service, "100000"],
          { stdio: ["ignore", "pipe", "pipe"] },
        );
        t.after(() => endProcess(child.pid));
        let output = "";
        child.stdout.on("data", (chunk) => (output += chunk));
        child.stderr.on("data", (chunk) => (output += chunk));
        const code = await new Promise((resolve) => child.on("exit", resolve));
        assert.equal(code, 0, output);
      };
      await flood();
      const first = resident();
      await flood();
      await flood();
      const last = resident();
      t.diagnostic(
        `host memory ${first.toFixed(1)} MiB after one flood, ${last.toFixed(1)} MiB after three`,
      );
      // Kept for every call, 400,000 more calls would hold about 26 MiB.
      assert.ok(last - first < 6, `the host grew from ${first} to ${last} MiB`);
      // The item's own answer still carries the tooltip.
      const all = await gdbus(
        tray.service,
        tray.path,
        "org.freedesktop.DBus.Properties.GetAll",
        "org.kde.StatusNotifierItem",
      );
      assert.ok(
        all.includes("'ToolTip': <('', @a(iiay) [], 'VornText', 'Secure, offline-first"),
        all,
      );
      assert.ok(isAlive(program.pid));
    },
  );

  test(
    "a runtime folder that cannot be written does not stop the start: the icon comes from the cache",
    { timeout: 60000 },
    async (t) => {
      // A runtime folder that is a file: the icon's picture cannot be written there.
      const runtimeDir = `${process.env.VORNTEXT_TEST_SESSION_DIR}/run-is-a-file`;
      const { writeFile } = await import("node:fs/promises");
      await writeFile(runtimeDir, "");
      const program = launchProgram({ env: { XDG_RUNTIME_DIR: runtimeDir } });
      t.after(program.stop);
      const tray = await findTray(program.pid);
      assert.deepEqual(
        (await trayMenu(tray)).map((item) => item.label),
        ["Show Workspace", "Quit VornText"],
      );
      assert.ok(isAlive(program.pid));
    },
  );

  test(
    "a tray icon that cannot be made anywhere ends the start with 101 and says why",
    { timeout: 60000 },
    async (t) => {
      const { writeFile } = await import("node:fs/promises");
      const blocked = {};
      for (const name of ["XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "TMPDIR"]) {
        blocked[name] = `${process.env.VORNTEXT_TEST_SESSION_DIR}/${name}-is-a-file`;
        await writeFile(blocked[name], "");
      }
      const program = launchProgram({ env: blocked });
      t.after(program.stop);
      const { code, stderr } = await exitWithin(program, 30000);
      assert.equal(code, 101);
      assert.match(
        stderr,
        /^Failed to setup app: error encountered during setup hook: the tray icon could not be written: the folder .*XDG_RUNTIME_DIR-is-a-file\/vorntext for the tray icon could not be made: Not a directory; the folder .*XDG_CACHE_HOME-is-a-file\/vorntext for the tray icon could not be made: Not a directory; no temporary folder either: .*Not a directory$/m,
      );
    },
  );
});
