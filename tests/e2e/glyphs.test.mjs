// The glyph palette in the real program: a pick lands on the desktop's clipboard.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { By, Key, until } from "selenium-webdriver";
import { startProgram } from "./lib/program.mjs";

const run = promisify(execFile);

test("a glyph picked in the palette lands on the X clipboard", { timeout: 90000 }, async (t) => {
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
