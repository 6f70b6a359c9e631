// The main view inside the real program: type a text, pick a tool, read the output, copy and
// hide.
import { test } from "node:test";
import assert from "node:assert/strict";
import { By, Key, until } from "selenium-webdriver";
import { clipboardText, eventually, ownClipboard, viewable } from "./lib/desktop.mjs";
import { startProgram } from "./lib/program.mjs";
import { findWindows } from "./lib/x11.mjs";

const INPUT = 'textarea[aria-label="Original Text"]';
const OUTPUT = 'textarea[aria-label="Formatted Output"]';

async function pickTool(driver, label) {
  await driver.findElement(By.css(".custom-dropdown-selected")).click();
  // The menu fades in; its entries count as shown once they are.
  const menu = await driver.wait(until.elementLocated(By.css(".custom-dropdown-menu")), 5000);
  await driver.wait(async () => (await menu.getText()) !== "", 5000, "the menu stayed invisible");
  const options = await driver.findElements(By.css(".dropdown-item"));
  for (const option of options) {
    if ((await option.getText()).includes(label)) {
      await option.click();
      return;
    }
  }
  throw new Error(`no tool "${label}" in the picker`);
}

async function outputBecomes(driver, expected) {
  await driver.wait(
    async () =>
      (await driver.executeScript(`return document.querySelector('${OUTPUT}').value`)) === expected,
    10000,
    `the output never read ${JSON.stringify(expected)}`,
  );
}

// A first start shows the onboarding over the main view; these tests are about the main view.
async function openMainView(t) {
  const program = await startProgram();
  t.after(program.quit);
  const { driver } = program;
  await driver.wait(until.elementLocated(By.css(INPUT)), 10000);
  await driver.executeScript("localStorage.setItem('vorntext_onboarded', 'true')");
  await driver.navigate().refresh();
  const input = await driver.wait(until.elementLocated(By.css(INPUT)), 10000);
  return { ...program, input };
}

test(
  "type a text, pick a tool and read the output in the program",
  { timeout: 90000 },
  async (t) => {
    const { driver, input } = await openMainView(t);

    await input.sendKeys("the quick brown fox");
    await outputBecomes(driver, "The Quick Brown Fox");
    await pickTool(driver, "snake_case");
    await outputBecomes(driver, "the_quick_brown_fox");
    await pickTool(driver, "Title Case");
    await outputBecomes(driver, "The Quick Brown Fox");
    assert.equal(
      await driver.findElement(By.css(".custom-dropdown-selected")).getText(),
      "Aa Title Case",
    );
  },
);

test(
  "Ctrl+Enter copies the output and hides the window 600 ms later",
  { timeout: 90000 },
  async (t) => {
    const { driver, input, pid } = await openMainView(t);
    const [id] = await findWindows(pid);
    assert.ok(id, "the window main was not found");

    await input.sendKeys("copy and hide me");
    await outputBecomes(driver, "Copy And Hide Me");
    await input.sendKeys(Key.chord(Key.CONTROL, Key.ENTER));
    assert.ok(await eventually(async () => (await clipboardText()) === "Copy And Hide Me"));
    assert.ok(await eventually(async () => !(await viewable(id)), 5000), "the window stayed shown");
    assert.equal(
      await driver.executeScript(`return document.querySelector('${INPUT}').value`),
      "copy and hide me",
    );
    assert.equal(
      await driver.executeScript(
        "return document.querySelector('.toast-notification').textContent",
      ),
      "Copied! Hiding window...",
    );
  },
);

test(
  "a dropped file over 512 KB is refused at once with a toast, and the window keeps answering",
  { timeout: 60000 },
  async (t) => {
    const { driver } = await openMainView(t);
    await driver.findElement(By.css(INPUT)).sendKeys("kept");
    await outputBecomes(driver, "Kept");
    // Fifty megabytes of text took the window a minute and a half to show.
    const shown = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const file = new File([new Uint8Array(50 * 1024 * 1024).fill(97)], "huge.txt");
      const drop = new DataTransfer();
      drop.items.add(file);
      document.querySelector(".app-wrapper").dispatchEvent(
        new DragEvent("drop", { dataTransfer: drop, bubbles: true, cancelable: true }),
      );
      const toast = document.querySelector(".toast-notification");
      const started = performance.now();
      const look = () => {
        if (toast.textContent !== "" || performance.now() - started > 5000) {
          done({ toast: toast.textContent, input: document.querySelector('${INPUT}').value });
        } else {
          setTimeout(look, 20);
        }
      };
      look();`);
    assert.deepEqual(shown, {
      toast: "Text too large: VornText works on texts up to 512 KB.",
      input: "kept",
    });
    const label = await driver.executeScript(
      "return document.querySelector('.editor-label').textContent",
    );
    assert.equal(label, "Original Text");
  },
);

test(
  "a paste over 512 KB is refused before the editor takes it in, and the window answers at once",
  { timeout: 90000 },
  async (t) => {
    const { driver } = await openMainView(t);
    const input = await driver.findElement(By.css(INPUT));
    await input.sendKeys("kept");
    await outputBecomes(driver, "Kept");
    // 524,289 bytes: "e" and a combining acute, whose layout held the window for seconds.
    const owner = await ownClipboard("e\u0301".repeat(174763));
    t.after(() => owner.stop());
    const pressed = Date.now();
    await input.sendKeys(Key.chord(Key.CONTROL, "v"));
    const toast = await driver.wait(
      async () => {
        const shown = await driver.executeScript(
          "return document.querySelector('.toast-notification').textContent",
        );
        return shown === "" ? null : shown;
      },
      30000,
      "no toast after the paste",
    );
    const answeredMs = Date.now() - pressed;
    t.diagnostic(`the refusal came ${answeredMs} ms after Ctrl+V`);
    assert.equal(toast, "Text too large: VornText works on texts up to 512 KB.");
    assert.equal(
      await driver.executeScript(`return document.querySelector('${INPUT}').value`),
      "kept",
    );
    // Seconds before; a loaded machine still answers well within this.
    assert.ok(answeredMs < 3000, `the window answered ${answeredMs} ms after Ctrl+V`);
  },
);
