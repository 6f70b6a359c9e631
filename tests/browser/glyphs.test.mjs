// The glyph palette in the main view of the built page, in a real browser with a fake host.
import assert from "node:assert/strict";
import { test } from "node:test";
import { openPage } from "./lib/harness.mjs";

const TOGGLE = "Control+Shift+E";
const overlay = ".glyph-palette-overlay";
const searchField = 'input[placeholder="Search glyphs..."]';

const hostHandlers = {
  get_secure_key: () => {
    throw "No matching entry found in secure storage";
  },
};

/** Opens the page at its main view (after the onboarding unless `onboarded` is false). */
async function openMainView({ onboarded = true } = {}) {
  const app = await openPage({
    hostHandlers,
    storage: onboarded ? { vorntext_onboarded: "true" } : {},
  });
  try {
    await app.page.waitForSelector(".app-wrapper");
  } catch (error) {
    await app.close();
    throw error;
  }
  return app;
}

const codePoints = (text) => [...text].map((c) => c.codePointAt(0));
const gridColumns = (page) =>
  page.$eval(".glyph-grid", (grid) => getComputedStyle(grid).gridTemplateColumns.split(" ").length);

test(
  "a pick puts the glyph on the clipboard, raises the toast and closes",
  { timeout: 90_000 },
  async () => {
    const app = await openMainView();
    const { page } = app;
    try {
      await page.click("textarea");
      await page.keyboard.press(TOGGLE);
      await page.waitForSelector(overlay);
      assert.equal(
        await page.evaluate((s) => document.activeElement?.matches(s), searchField),
        true,
      );

      await page.keyboard.type("wrench");
      await page.click('.glyph-btn[title="tools, build, config, settings, wrench"]');
      await page.waitForSelector(overlay, { state: "detached" });

      const copied = await page.evaluate(() => navigator.clipboard.readText());
      assert.deepEqual(codePoints(copied), [0x1f6e0, 0xfe0f]);
      await page.waitForSelector(".toast-notification.visible");
      assert.equal(await page.textContent(".toast-notification"), "Copied \u{1F6E0}\uFE0F");

      // The web view's own clipboard does the copying: the host hears nothing of it.
      assert.deepEqual(
        app
          .hostCalls()
          .filter((call) => call.cmd.includes("clipboard") && call.cmd.includes("write")),
        [],
      );
      assert.deepEqual(app.consoleErrors(), []);
    } finally {
      await app.close();
    }
  },
);

test("keys, tabs and the grid behave in the main view", { timeout: 90_000 }, async () => {
  const app = await openMainView();
  const { page } = app;
  try {
    await page.click("textarea");
    await page.keyboard.press("Control+e");
    await page.keyboard.press("Escape");
    assert.equal(await page.$(overlay), null);

    await page.keyboard.press(TOGGLE);
    await page.waitForSelector(overlay);
    assert.equal(await gridColumns(page), 5);
    await page.keyboard.type("star");
    await page.waitForSelector(".glyph-empty");
    assert.equal(await page.textContent(".glyph-empty"), "No glyphs found");
    await page.click('.glyph-tabs button:text-is("Kaomojis")');
    assert.equal(await page.$$eval(".glyph-btn", (b) => b.length), 6);
    assert.equal(await gridColumns(page), 1);

    // The toggle typed into the palette's own search field closes it and types nothing.
    await page.focus(searchField);
    await page.keyboard.press(TOGGLE);
    await page.waitForSelector(overlay, { state: "detached" });
    assert.equal(await page.inputValue("textarea"), "");

    await page.keyboard.press(TOGGLE);
    await page.waitForSelector(overlay);
    assert.equal(await page.inputValue(searchField), "");
    assert.equal(await page.textContent(".glyph-tabs .active"), "Kaomojis");
    assert.equal(await page.$$eval(".glyph-btn", (b) => b.length), 30);
    await page.keyboard.press("Escape");
    await page.waitForSelector(overlay, { state: "detached" });

    await page.click('[title="Emoji & Symbol Palette (Ctrl+Shift+E)"]');
    await page.waitForSelector(overlay);
    assert.deepEqual(app.consoleErrors(), []);
  } finally {
    await app.close();
  }
});

test(
  "the palette goes with the main view while the preferences view is shown",
  { timeout: 90_000 },
  async () => {
    const app = await openMainView();
    const { page } = app;
    try {
      await page.keyboard.press(TOGGLE);
      await page.click('.glyph-tabs button:text-is("Symbols")');
      await page.keyboard.press("Escape");
      await page.waitForSelector(overlay, { state: "detached" });

      await page.click('[title="Preferences"]');
      await page.waitForSelector(".settings-view");
      await page.keyboard.press(TOGGLE);
      assert.equal(await page.$(overlay), null);

      await page.click(".close-settings-btn");
      await page.waitForSelector(".app-wrapper");
      await page.keyboard.press(TOGGLE);
      await page.waitForSelector(overlay);
      assert.equal(await page.textContent(".glyph-tabs .active"), "Emojis");
      assert.deepEqual(app.consoleErrors(), []);
    } finally {
      await app.close();
    }
  },
);

test("the palette opens above the onboarding slides", { timeout: 90_000 }, async () => {
  const app = await openMainView({ onboarded: false });
  const { page } = app;
  try {
    await page.waitForSelector(".onboarding-overlay");
    await page.keyboard.press(TOGGLE);
    await page.waitForSelector(overlay);
    // Let the entrance animations end so the hit test sees the panel in place.
    await page.evaluate(() =>
      Promise.all(
        [".glyph-palette-overlay", ".glyph-palette-modal"].flatMap((s) =>
          document
            .querySelector(s)
            .getAnimations()
            .map((a) => a.finished),
        ),
      ),
    );
    const hits = await page.evaluate(() => {
      const modal = document.querySelector(".glyph-palette-modal").getBoundingClientRect();
      const inPanel = document.elementFromPoint(
        modal.left + modal.width / 2,
        modal.top + modal.height / 2,
      );
      const outside = document.elementFromPoint(4, window.innerHeight - 4);
      return {
        panel: Boolean(inPanel?.closest(".glyph-palette-modal")),
        backdrop: outside?.classList.contains("glyph-palette-overlay") ?? false,
      };
    });
    assert.deepEqual(hits, { panel: true, backdrop: true });

    await page.click('.glyph-btn[title="deploy, rocket, launch, fast, ship"]');
    await page.waitForSelector(overlay, { state: "detached" });
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "🚀");
    assert.notEqual(await page.$(".onboarding-overlay"), null);
  } finally {
    await app.close();
  }
});
