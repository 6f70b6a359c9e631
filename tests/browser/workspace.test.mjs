// The main view in Debian chromium against a fake host: typing, picking, copying, hiding, the
// title bar's commands, both layouts (with screenshots under build/screenshots/) and the font.
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { DIST, openPage } from "./lib/harness.mjs";

const SHOTS = join(DIST, "..", "build", "screenshots");
const NARROW = { width: 800, height: 600 };
const WIDE = { width: 1200, height: 800 };
const OPTIONS = { timeout: 60_000 };
const WATCHED = /^plugin:(window|clipboard-manager)\|(minimize|toggle_maximize|hide|write_text)$/;

async function openWorkspace(viewport, hostHandlers = {}) {
  const app = await openPage({
    viewport,
    hostHandlers,
    storage: { vorntext_onboarded: "true" },
  });
  await app.page.waitForSelector(".app-wrapper");
  const watched = () => app.hostCalls().filter((call) => WATCHED.test(call.cmd));
  return { ...app, watched };
}

const input = (page) => page.getByRole("textbox", { name: "Original Text" });

async function waitForOutput(page, text) {
  await page.waitForFunction(
    (expected) =>
      document.querySelector('textarea[aria-label="Formatted Output"]')?.value === expected,
    text,
  );
}

async function pickTool(page, label) {
  await page.click(".custom-dropdown-selected");
  await page.getByRole("option", { name: label }).click();
}

function box(page, selector) {
  return page.locator(selector).first().boundingBox();
}

test("type, pick a tool and read the output", OPTIONS, async () => {
  const app = await openWorkspace(NARROW);
  try {
    const { page } = app;
    await input(page).fill("the quick brown fox");
    await waitForOutput(page, "The Quick Brown Fox");
    await pickTool(page, /snake_case/);
    await waitForOutput(page, "the_quick_brown_fox");
    assert.equal(await page.locator(".custom-dropdown-selected").textContent(), "🐍 snake_case");
    await input(page).fill("");
    await waitForOutput(page, "");
    assert.equal(await page.getByRole("button", { name: "Copy", exact: true }).isDisabled(), true);
    assert.deepEqual(app.consoleErrors(), []);
  } finally {
    await app.close();
  }
});

test(
  "the picker's click-catcher covers the window and closes without a choice",
  OPTIONS,
  async () => {
    const app = await openWorkspace(WIDE);
    try {
      const { page } = app;
      await page.click(".custom-dropdown-selected");
      await page.waitForSelector(".custom-dropdown-menu");
      const editor = await box(page, 'textarea[aria-label="Original Text"]');
      const hit = await page.evaluate(
        ([x, y]) => document.elementFromPoint(x, y)?.className,
        [editor.x + editor.width / 2, editor.y + editor.height - 20],
      );
      assert.equal(hit, "dropdown-overlay");
      const titleButton = await page.evaluate(() => {
        const close = document.querySelector(".close-btn").getBoundingClientRect();
        return document.elementFromPoint(close.x + 5, close.y + 5)?.closest(".close-btn") !== null;
      });
      assert.equal(titleButton, true, "the title bar lies above the click-catcher");
      await page.mouse.click(editor.x + editor.width / 2, editor.y + editor.height - 20);
      assert.equal(await page.locator(".custom-dropdown-menu").count(), 0);
      assert.equal(await page.locator(".custom-dropdown-selected").textContent(), "Aa Title Case");
    } finally {
      await app.close();
    }
  },
);

test(
  "at 800 x 600 every tool of the open picker can be scrolled into the window",
  OPTIONS,
  async () => {
    const app = await openWorkspace(NARROW);
    try {
      const { page } = app;
      await page.click(".toggle-container");
      await page.click(".custom-dropdown-selected");
      await page.waitForSelector(".custom-dropdown-menu");
      const menu = await box(page, ".custom-dropdown-menu");
      assert.ok(menu.y + menu.height <= NARROW.height, "the menu ends inside the window");
      await page.mouse.move(menu.x + menu.width / 2, menu.y + menu.height / 2);
      await page.mouse.wheel(0, 2000);
      await page.waitForTimeout(300);
      const last = page.getByRole("option", { name: /CSV to Markdown/ });
      const place = await last.boundingBox();
      assert.ok(place.y + place.height <= NARROW.height, "the last tool is inside the window");
      await last.click();
      assert.equal(
        await page.locator(".custom-dropdown-selected").textContent(),
        "📊 CSV to Markdown",
      );
    } finally {
      await app.close();
    }
  },
);

test("Copy and Copy & Hide send the clipboard write, then the hide", OPTIONS, async () => {
  const app = await openWorkspace(NARROW);
  try {
    const { page } = app;
    await input(page).fill("copy me");
    await waitForOutput(page, "Copy Me");
    await page.getByRole("button", { name: "Copy", exact: true }).click();
    await page.waitForSelector(".toast-notification.visible");
    assert.equal(await page.locator(".toast-notification").textContent(), "Copied to clipboard!");

    await page.getByRole("button", { name: "Copy & Hide" }).click();
    await page.waitForFunction(() =>
      document.querySelector(".toast-notification")?.textContent.startsWith("Copied! Hiding"),
    );
    await page.waitForTimeout(900);
    assert.deepEqual(app.watched(), [
      {
        cmd: "plugin:clipboard-manager|write_text",
        args: { text: "Copy Me" },
        headers: undefined,
        body: undefined,
      },
      {
        cmd: "plugin:clipboard-manager|write_text",
        args: { text: "Copy Me" },
        headers: undefined,
        body: undefined,
      },
      { cmd: "plugin:window|hide", args: { label: "main" }, headers: undefined, body: undefined },
    ]);
    assert.deepEqual(app.consoleErrors(), []);
  } finally {
    await app.close();
  }
});

test("Ctrl+Enter in the input copies and hides without a line break", OPTIONS, async () => {
  const app = await openWorkspace(NARROW);
  try {
    const { page } = app;
    await input(page).fill("line");
    await waitForOutput(page, "Line");
    await input(page).press("Control+Enter");
    await page.waitForTimeout(900);
    assert.equal(await input(page).inputValue(), "line");
    assert.deepEqual(
      app.watched().map((call) => [call.cmd, call.args]),
      [
        ["plugin:clipboard-manager|write_text", { text: "Line" }],
        ["plugin:window|hide", { label: "main" }],
      ],
    );
  } finally {
    await app.close();
  }
});

test("a refused clipboard write shows nothing and hides nothing", OPTIONS, async () => {
  const app = await openWorkspace(NARROW, {
    "plugin:clipboard-manager|write_text": () => {
      throw "Command plugin:clipboard-manager|write_text not allowed by ACL";
    },
  });
  try {
    const { page } = app;
    await input(page).fill("x");
    await waitForOutput(page, "X");
    await page.getByRole("button", { name: "Copy & Hide" }).click();
    await page.waitForTimeout(900);
    assert.deepEqual(
      app.watched().map((call) => call.cmd),
      ["plugin:clipboard-manager|write_text"],
    );
    assert.equal(await page.locator(".toast-notification.visible").count(), 0);
  } finally {
    await app.close();
  }
});

test("the title bar minimises, toggles maximisation and hides", OPTIONS, async () => {
  const app = await openWorkspace(NARROW);
  try {
    const { page } = app;
    for (const name of ["Minimize", "Maximize", "Close"]) {
      await page.getByRole("button", { name, exact: true }).click();
    }
    await page.waitForFunction(() => true);
    await page.waitForTimeout(200);
    assert.deepEqual(
      app.watched().map((call) => [call.cmd, call.args]),
      [
        ["plugin:window|minimize", { label: "main" }],
        ["plugin:window|toggle_maximize", { label: "main" }],
        ["plugin:window|hide", { label: "main" }],
      ],
    );
    const marked = await page.$$eval("[data-vorntext-drag-region]", (all) =>
      all.map((element) => element.className),
    );
    assert.deepEqual(marked, ["custom-titlebar", "titlebar-logo"]);
  } finally {
    await app.close();
  }
});

test("800 x 600 opens the narrow layout: stacked and centred", OPTIONS, async () => {
  const app = await openWorkspace(NARROW);
  try {
    const { page } = app;
    await input(page).fill("Narrow layout sample text");
    await waitForOutput(page, "Narrow Layout Sample Text");
    await page.waitForTimeout(1200);
    const header = await box(page, ".header");
    const actions = await box(page, ".header-actions");
    const left = await box(page, 'textarea[aria-label="Original Text"]');
    const right = await box(page, 'textarea[aria-label="Formatted Output"]');
    assert.ok(actions.y >= header.y + header.height, "actions below the header");
    assert.ok(Math.abs(actions.x + actions.width / 2 - 400) < 2, "actions centred");
    assert.ok(right.y >= left.y + left.height, "output below input");
    assert.ok(left.height >= 200 && right.height >= 200);
    const scrolls = await page.$eval(".app-wrapper", (e) => e.scrollHeight > e.clientHeight);
    assert.equal(scrolls, true, "the main view scrolls");
    mkdirSync(SHOTS, { recursive: true });
    await page.screenshot({ path: join(SHOTS, "workspace-800x600.png") });
    assert.deepEqual(app.consoleErrors(), []);
  } finally {
    await app.close();
  }
});

test("1200 x 800 shows the editors side by side and the actions top right", OPTIONS, async () => {
  const app = await openWorkspace(WIDE);
  try {
    const { page } = app;
    await page.click(".toggle-container");
    await page.waitForSelector(".modifier-pill.active");
    await pickTool(page, /Readability Metrics/);
    await input(page).fill("The cat sat on the mat. It was a sunny day, and the cat was happy.");
    await page.waitForFunction(
      () => document.querySelector('textarea[aria-label="Formatted Output"]')?.value !== "",
    );
    await page.waitForTimeout(1200);
    const actions = await box(page, ".header-actions");
    const left = await box(page, 'textarea[aria-label="Original Text"]');
    const right = await box(page, 'textarea[aria-label="Formatted Output"]');
    assert.equal(Math.round(actions.y), 56);
    assert.equal(Math.round(WIDE.width - actions.x - actions.width), 24);
    assert.ok(right.x >= left.x + left.width, "output beside input");
    assert.equal(Math.round(left.y), Math.round(right.y));
    // The typeface comes with the page: the harness serves nothing from outside.
    const loadedWeights = await page.evaluate(async () => {
      await document.fonts.ready;
      const weights = new Set();
      document.fonts.forEach((face) => {
        if (face.family.replace(/["']/g, "") === "Outfit" && face.status === "loaded") {
          weights.add(face.weight);
        }
      });
      return [...weights].sort();
    });
    assert.deepEqual(loadedWeights, ["300", "400", "500", "600", "700"]);
    mkdirSync(SHOTS, { recursive: true });
    await page.screenshot({ path: join(SHOTS, "workspace-1200x800.png") });
    await page.click(".custom-dropdown-selected");
    await page.waitForTimeout(300);
    await page.screenshot({ path: join(SHOTS, "workspace-1200x800-picker.png") });
    await page.getByRole("option", { name: /AI Rephraser/ }).click();
    await waitForOutput(
      page,
      "\u26A0\uFE0F Missing API Key. Please open Settings (gear icon) to add your DeroDiv API Key.",
    );
    await page.waitForTimeout(400);
    await page.screenshot({ path: join(SHOTS, "workspace-1200x800-cloud.png") });
    assert.deepEqual(app.consoleErrors(), []);
  } finally {
    await app.close();
  }
});

test(
  "a disabled main button does not lift; the toast rests 100px lower while hidden",
  OPTIONS,
  async () => {
    const app = await openWorkspace(WIDE);
    try {
      const { page } = app;
      const copyAndHide = page.getByRole("button", { name: "Copy & Hide" });
      const lift = () =>
        copyAndHide.evaluate((button) => {
          const style = getComputedStyle(button);
          return [style.transform, style.boxShadow];
        });
      const resting = await lift();
      await copyAndHide.hover({ force: true });
      await page.waitForTimeout(300);
      assert.deepEqual(await lift(), resting);

      const toastOffset = () =>
        page.$eval(
          ".toast-notification",
          (toast) => new DOMMatrix(getComputedStyle(toast).transform).m42,
        );
      assert.equal(await toastOffset(), 100);
      await input(page).fill("lift");
      await waitForOutput(page, "Lift");
      await copyAndHide.hover();
      await page.waitForTimeout(300);
      assert.notDeepEqual(await lift(), resting, "an enabled button lifts");
      await page.getByRole("button", { name: "Copy", exact: true }).click();
      await page.waitForTimeout(600);
      assert.equal(await toastOffset(), 0);
    } finally {
      await app.close();
    }
  },
);
