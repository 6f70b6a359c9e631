// The main view of the real program, for tests that start past the onboarding.
import { By, until } from "selenium-webdriver";
import { startProgram } from "./program.mjs";

export const INPUT = 'textarea[aria-label="Original Text"]';
export const OUTPUT = 'textarea[aria-label="Formatted Output"]';

// Starts the program, marks the onboarding as done and reloads, so the main view is ready.
export async function startWorkspace(t, options = {}) {
  const program = await startProgram(options);
  t.after(program.quit);
  const { driver } = program;
  await driver.wait(until.elementLocated(By.css(INPUT)), 10000);
  await driver.executeScript("localStorage.setItem('vorntext_onboarded', 'true')");
  await driver.navigate().refresh();
  await driver.wait(until.elementLocated(By.css(INPUT)), 10000);
  return program;
}
