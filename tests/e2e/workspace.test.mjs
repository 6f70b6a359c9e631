// The main view inside the real program: type a text, pick a tool, read the output.
import { test } from "node:test";
import assert from "node:assert/strict";
import { By, until } from "selenium-webdriver";
import { startProgram } from "./lib/program.mjs";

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

test(
  "type a text, pick a tool and read the output in the program",
  { timeout: 90000 },
  async (t) => {
    const program = await startProgram();
    t.after(program.quit);
    const { driver } = program;

    // A first start shows the onboarding over the main view; this test is about the main view.
    await driver.wait(until.elementLocated(By.css(INPUT)), 10000);
    await driver.executeScript("localStorage.setItem('vorntext_onboarded', 'true')");
    await driver.navigate().refresh();
    const input = await driver.wait(until.elementLocated(By.css(INPUT)), 10000);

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
