// The main view of the real program, for tests that start past the onboarding.
import { By, until } from "selenium-webdriver";
import { startProgram } from "./program.mjs";

export const INPUT = 'textarea[aria-label="Original Text"]';
export const OUTPUT = 'textarea[aria-label="Formatted Output"]';

// Starts the program, marks the onboarding as done and reloads, so the main view is ready (the
// page may take many seconds to show on a machine with every core busy).
export async function startWorkspace(t, options = {}) {
  const program = await startProgram(options);
  t.after(program.quit);
  const { driver } = program;
  await driver.wait(until.elementLocated(By.css(INPUT)), 30000);
  await driver.executeScript("localStorage.setItem('vorntext_onboarded', 'true')");
  await driver.navigate().refresh();
  await driver.wait(until.elementLocated(By.css(INPUT)), 30000);
  return program;
}

// Puts `text` into the input as typing does (the field's own setter, then an input event), in
// one step: for texts WebDriver cannot type, or while the window is hidden.
export function setInputText(driver, text) {
  return driver.executeScript(
    `const input = document.querySelector(arguments[0]);
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(input, arguments[1]);
    input.dispatchEvent(new Event("input", { bubbles: true }));`,
    INPUT,
    text,
  );
}

// Toasts last three seconds; on a loaded machine a test may look later than that. This keeps
// every toast text the page shows from now on, to be asked for with `toastSeen`.
export function recordToasts(driver) {
  return driver.executeScript(`
    const seen = (window.__vorntextToasts = []);
    new MutationObserver(() => {
      const text = document.querySelector(".toast-notification")?.textContent;
      if (text && seen[seen.length - 1] !== text) seen.push(text);
    }).observe(document.body, { subtree: true, childList: true, characterData: true });`);
}

export function toastsSeen(driver) {
  return driver.executeScript("return window.__vorntextToasts ?? []");
}

export async function toastSeen(driver, text) {
  return (await toastsSeen(driver)).includes(text);
}
