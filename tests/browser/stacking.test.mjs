// Which layer lies over which, in Debian chromium against a fake host: the computed stacking
// level of every layer of the page, and the hits that show the order a user meets.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";
import { openPage } from "./lib/harness.mjs";

const { levels } = JSON.parse(
  readFileSync(new URL("../fixtures/stacking.json", import.meta.url), "utf8"),
);

const hostHandlers = {
  get_secure_key: () => {
    throw "No matching entry found in secure storage";
  },
  "plugin:clipboard-manager|read_text": () => {
    throw "The clipboard holds no text";
  },
  "plugin:dialog|open": () => "/home/u/Texts",
  "plugin:fs|read_dir": () => [],
};

/** The computed z-index of the first element that `find` (run in the page) returns. */
function levelOf(page, find) {
  return page.evaluate((source) => {
    const element = new Function(`return (${source})()`)();
    return element ? Number(getComputedStyle(element).zIndex) : null;
  }, find.toString());
}

const bySelector = (selector) =>
  new Function(`return document.querySelector(${JSON.stringify(selector)})`);
const dropOverlay = () =>
  [...document.querySelectorAll("h2")].find((h) => h.textContent === "Drop File to Load")
    ?.parentElement;

/**
 * Waits for the entrance animations and transitions to end, so hits see every layer in place. One
 * that a later change cancels (its `finished` rejects) has ended as well.
 */
function settle(page) {
  return page.evaluate(() =>
    Promise.all(
      document.getAnimations().map((animation) => animation.finished.catch(() => undefined)),
    ),
  );
}

/**
 * Which of `layers` (selectors) takes a press at the centre of `target`; `reach` lets a layer
 * that takes no pointer input (the toast) be hit for the test.
 */
function layerAt(page, target, layers, reach = null) {
  return page.evaluate(
    ([targetSelector, candidates, reachSelector]) => {
      let style = null;
      if (reachSelector) {
        style = document.createElement("style");
        style.textContent = `${reachSelector}, ${reachSelector} * { pointer-events: auto !important; }`;
        document.head.append(style);
      }
      const box = document.querySelector(targetSelector).getBoundingClientRect();
      const hit = document.elementFromPoint(box.x + box.width / 2, box.y + box.height / 2);
      style?.remove();
      return candidates.find((selector) => hit?.closest(selector)) ?? hit?.className ?? null;
    },
    [target, layers, reach],
  );
}

test(
  "every layer has its stacking level and lies where a user meets it",
  { timeout: 120_000 },
  async () => {
    const seen = {};
    const onboarding = await openPage({ hostHandlers });
    try {
      const { page } = onboarding;
      await page.waitForSelector(".onboarding-overlay");
      await settle(page);
      seen["onboarding overlay"] = await levelOf(page, bySelector(".onboarding-overlay"));
      // The onboarding covers the title bar: its buttons cannot be reached.
      assert.equal(
        await layerAt(page, ".close-btn", [".onboarding-overlay", ".custom-titlebar"]),
        ".onboarding-overlay",
      );
      await page.keyboard.press("Control+Shift+E");
      await page.waitForSelector(".glyph-palette-overlay");
      seen["glyph palette overlay"] = await levelOf(page, bySelector(".glyph-palette-overlay"));
    } finally {
      await onboarding.close();
    }

    const main = await openPage({ hostHandlers, storage: { vorntext_onboarded: "true" } });
    try {
      const { page } = main;
      await page.waitForSelector(".app-wrapper");
      seen["title bar"] = await levelOf(page, bySelector(".custom-titlebar"));
      seen["toast"] = await levelOf(page, bySelector(".toast-notification"));

      await page.click(".custom-dropdown-selected");
      await page.waitForSelector(".custom-dropdown-menu");
      seen["picker click-catcher"] = await levelOf(page, bySelector(".dropdown-overlay"));
      seen["picker menu"] = await levelOf(page, bySelector(".custom-dropdown-menu"));
      await settle(page);
      // The menu lies over its click-catcher, the title bar over both.
      assert.equal(
        await layerAt(page, ".custom-dropdown-menu", [
          ".custom-dropdown-menu",
          ".dropdown-overlay",
        ]),
        ".custom-dropdown-menu",
      );
      assert.equal(
        await layerAt(page, ".titlebar-logo", [".custom-titlebar", ".dropdown-overlay"]),
        ".custom-titlebar",
      );
      await page.click(".dropdown-overlay", { position: { x: 2, y: 300 } });
      await page.waitForSelector(".custom-dropdown-menu", { state: "detached" });

      await page.evaluate(() =>
        document
          .querySelector(".app-wrapper")
          .dispatchEvent(new DragEvent("dragover", { bubbles: true, cancelable: true })),
      );
      await page.getByText("Drop File to Load").waitFor();
      seen["drop overlay"] = await levelOf(page, dropOverlay);
      await page.evaluate(() =>
        document
          .querySelector(".app-wrapper")
          .dispatchEvent(new DragEvent("dragleave", { bubbles: true, cancelable: true })),
      );

      await page.getByRole("button", { name: "Preferences" }).click();
      await page.waitForSelector(".settings-view");
      seen["preferences view"] = await levelOf(page, bySelector(".settings-view"));
      // A toast raised in the preferences shows over them.
      await page.getByRole("button", { name: "General" }).click();
      await page.getByRole("button", { name: "Change Folder" }).click();
      await page.waitForSelector(".toast-notification.visible");
      await settle(page);
      assert.equal(
        await layerAt(
          page,
          ".toast-notification",
          [".toast-notification", ".settings-view"],
          ".toast-notification",
        ),
        ".toast-notification",
      );
    } finally {
      await main.close();
    }

    assert.deepEqual(
      levels.map(({ layer }) => ({ layer, level: seen[layer] })),
      levels,
    );
  },
);
