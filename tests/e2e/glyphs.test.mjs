// The glyph palette in the real program: a pick lands on the desktop's clipboard.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { By, Key, until } from "selenium-webdriver";
import { startProgram } from "./lib/program.mjs";

const run = promisify(execFile);

// Starts the program and opens the palette with its key, Ctrl+Shift+E.
async function openPalette(t) {
  const program = await startProgram();
  t.after(program.quit);
  const { driver } = program;
  await driver.wait(until.elementLocated(By.css(".app-wrapper")), 10000);
  await driver
    .actions()
    .keyDown(Key.CONTROL)
    .keyDown(Key.SHIFT)
    .sendKeys("e")
    .keyUp(Key.SHIFT)
    .keyUp(Key.CONTROL)
    .perform();
  const overlay = await driver.wait(until.elementLocated(By.css(".glyph-palette-overlay")), 5000);
  return { driver, overlay };
}

test("a glyph picked in the palette lands on the X clipboard", { timeout: 90000 }, async (t) => {
  const { driver, overlay } = await openPalette(t);
  await driver
    .findElement(By.css('.glyph-btn[title="tools, build, config, settings, wrench"]'))
    .click();
  await driver.wait(until.stalenessOf(overlay), 5000);

  // The program owns the selection; xsel asks it like any other desktop client would.
  const { stdout } = await run("xsel", ["--clipboard", "--output"], { timeout: 5000 });
  assert.deepEqual(
    [...stdout].map((c) => c.codePointAt(0)),
    [0x1f6e0, 0xfe0f],
  );
  // The toast is still rising into view, so WebDriver would call its text invisible.
  const toast = await driver.executeScript(
    "const t = document.querySelector('.toast-notification.visible'); return t && t.textContent",
  );
  assert.equal(toast, "Copied \u{1F6E0}\uFE0F");
});

// Every glyph of the palette is drawn with a real outline. A character that no installed font
// covers is drawn as the same stand-in as a private-use character that no font has, so each
// character is compared with that stand-in (combining marks on a base letter).
test("every glyph of the palette is drawn by an installed font", { timeout: 90000 }, async (t) => {
  const { driver } = await openPalette(t);

  const missing = await driver.executeScript(`
    const tabs = [...document.querySelectorAll(".glyph-palette-overlay button")].filter((b) =>
      ["Emojis", "Kaomojis", "Symbols"].includes(b.textContent.trim()));
    const glyphs = new Set();
    for (const tab of tabs) {
      tab.click(); // a click's state change is drawn before click() returns
      for (const button of document.querySelectorAll(".glyph-btn")) glyphs.add(button.textContent);
    }
    const font = getComputedStyle(document.querySelector(".glyph-btn")).fontFamily;
    const canvas = document.createElement("canvas");
    canvas.width = 96;
    canvas.height = 64;
    const context = canvas.getContext("2d", { willReadFrequently: true });
    const draw = (text) => {
      context.clearRect(0, 0, 96, 64);
      context.font = "40px " + font;
      context.fillStyle = "#000";
      context.fillText(text, 8, 48);
      return context.getImageData(0, 0, 96, 64).data.join(",");
    };
    const characters = new Set();
    for (const glyph of glyphs) for (const c of glyph) characters.add(c);
    const found = [];
    for (const c of characters) {
      if (/[\\u200d\\ufe0f]/u.test(c) || /^\\s$/u.test(c)) continue;
      const mark = /\\p{M}/u.test(c);
      const base = mark ? "o" : "";
      if (draw(base + c) === draw(base + "\\u{10FFFD}")) {
        found.push("U+" + c.codePointAt(0).toString(16).toUpperCase().padStart(4, "0"));
      }
    }
    return { count: characters.size, glyphs: glyphs.size, found };
  `);
  assert.equal(missing.glyphs, 109);
  assert.deepEqual(missing.found, []);
});
