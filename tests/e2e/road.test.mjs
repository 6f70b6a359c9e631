// The user's main road through the real program, start to end, in one desktop with a window
// manager: the onboarding of a first start, the summon hot-key with the clipboard's text, Copy &
// Hide, the tray's "Show Workspace", Save As through the real dialog, Cloud Mode against the
// local stand-in of the services, the API key across a restart and "Quit VornText".
// The steps run in order and build on each other; each has its own time limit.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { readFile, rm } from "node:fs/promises";
import path from "node:path";
import { promisify } from "node:util";
import { By, until } from "selenium-webdriver";
import { builtServicePort, startCloudService } from "../doubles/cloud-service.mjs";
import { exitWithin, launchProgram, startProgram } from "./lib/program.mjs";
import { findWindows } from "./lib/x11.mjs";
import { recordToasts, toastSeen } from "./lib/workspace.mjs";
import {
  clickTrayItem,
  clipboardText,
  eventually,
  findTray,
  ownClipboard,
  sleep,
  startWindowManager,
  viewable,
  windowPosition,
  xdotool,
} from "./lib/desktop.mjs";

const run = promisify(execFile);

const INPUT = 'textarea[aria-label="Original Text"]';
const OUTPUT = 'textarea[aria-label="Formatted Output"]';
const KEY = "dv_live_good";
const ENTRY = ["service", "com.derodiv.vorntext", "user", "api_key"];
const TEXT = "the road of one request\nfrom the clipboard to the output";
const TITLED = "The Road Of One Request\nFrom The Clipboard To The Output";

const webPort = builtServicePort("VITE_VORNTEXT_WEB_SERVICE");
const translationPort = builtServicePort("VITE_VORNTEXT_TRANSLATION_SERVICE");
const cloudSkip =
  webPort && translationPort
    ? false
    : "the program was not built against the local cloud services (./scripts/test.sh does that)";

const secretTool = (...args) => run("secret-tool", args, { timeout: 10000 });
const clearKey = () => secretTool("clear", ...ENTRY).catch(() => undefined);

async function waitFor(what, check, ms = 10000) {
  const value = await eventually(check, ms);
  assert.ok(value, `timed out waiting for ${what}`);
  return value;
}

// The newest mapped top-level window titled exactly `title`.
async function dialogWindow(title) {
  const id = await waitFor(
    `a window titled "${title}"`,
    async () => {
      const found = await xdotool("search", "--onlyvisible", "--name", `^${title}$`).catch(
        () => "",
      );
      return Number(found.split("\n").filter(Boolean).at(-1)) || 0;
    },
    15000,
  );
  await sleep(500); // mapped is not yet ready for keys
  return id;
}

describe("the main road", { timeout: 400000 }, () => {
  let windowManager;
  let program;
  let driver;
  let windowId;
  let tray;
  let clipboard;
  let web;
  let translation;

  const value = (selector) =>
    driver.executeScript(`return document.querySelector('${selector}')?.value ?? null`);
  const pageText = () => driver.executeScript("return document.body.innerText");
  const shown = () => viewable(windowId);

  before(async () => {
    await clearKey();
    windowManager = await startWindowManager();
    if (!cloudSkip) {
      web = await startCloudService({ port: webPort });
      translation = await startCloudService({ port: translationPort });
    }
    program = await startProgram();
    driver = program.driver;
    await driver.wait(until.elementLocated(By.css(INPUT)), 15000);
    [windowId] = await findWindows(program.pid);
    tray = await findTray(program.pid);
  });

  after(async () => {
    await program?.quit();
    await clipboard?.stop();
    await web?.close();
    await translation?.close();
    await windowManager?.stop();
    await clearKey();
  });

  test(
    "a first start shows the onboarding; finishing it stores the flag",
    { timeout: 60000 },
    async () => {
      // Other files share this desktop's page storage: make this start a first one.
      await driver.executeScript("localStorage.removeItem('vorntext_onboarded')");
      await driver.navigate().refresh();
      const overlay = await driver.wait(until.elementLocated(By.css(".onboarding-overlay")), 15000);
      await driver.wait(until.elementTextContains(overlay, "Welcome to VornText"), 5000);
      for (const heading of ["Local & Secure", "Cloud Mode Power", "Global Shortcuts Guide"]) {
        await driver.findElement(By.xpath("//button[normalize-space(.)='Next']")).click();
        await driver.wait(until.elementTextContains(overlay, heading), 5000);
      }
      await driver.findElement(By.xpath("//button[normalize-space(.)='Get Started 🚀']")).click();
      await driver.wait(until.stalenessOf(overlay), 5000);
      assert.equal(
        await driver.executeScript("return localStorage.getItem('vorntext_onboarded')"),
        "true",
      );
      await driver.navigate().refresh();
      await driver.wait(until.elementLocated(By.css(INPUT)), 15000);
      await sleep(1000); // the start-up tasks have read the flag by now
      assert.equal((await driver.findElements(By.css(".onboarding-overlay"))).length, 0);
    },
  );

  test(
    "the summon key shows the hidden window with the clipboard's text and its Title Case output",
    { timeout: 60000 },
    async () => {
      clipboard = await ownClipboard(TEXT);
      await sleep(500); // the page registered its summon key at start
      // The title bar's close button, clicked as a user does, only hides the window.
      const origin = await windowPosition(windowId);
      const close = await driver.executeScript(
        `const box = document.querySelector('.close-btn').getBoundingClientRect();
         return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };`,
      );
      await xdotool("mousemove", origin.x + close.x, origin.y + close.y);
      await xdotool("click", 1);
      await waitFor("the window hidden by its close button", async () => !(await shown()));

      await xdotool("key", "ctrl+space");
      await waitFor("the window shown by the summon key", shown);
      await waitFor("the clipboard's text in the input", async () => (await value(INPUT)) === TEXT);
      await waitFor("its Title Case output", async () => (await value(OUTPUT)) === TITLED);
    },
  );

  test(
    "Ctrl+Enter copies the output, says so and hides the window 600 ms later",
    { timeout: 60000 },
    async () => {
      await driver.findElement(By.css(INPUT)).click(); // the focus inside the main view
      const pressed = Date.now();
      await xdotool("key", "--clearmodifiers", "ctrl+Return");
      await waitFor("the toast", async () =>
        (await pageText()).includes("Copied! Hiding window..."),
      );
      await waitFor("the window hidden", async () => !(await shown()), 5000);
      const hiddenAfter = Date.now() - pressed;
      assert.ok(hiddenAfter >= 550, `hidden ${hiddenAfter} ms after the press`);
      await clipboard.stop();
      clipboard = undefined;
      assert.equal(await clipboardText(), TITLED);
      assert.equal(await value(INPUT), TEXT, "Ctrl+Enter put no line break into the input");
    },
  );

  test('"Show Workspace" in the tray brings the window back', { timeout: 60000 }, async () => {
    await clickTrayItem(tray, "Show Workspace");
    await waitFor("the window shown by the tray", shown);
    assert.equal(await value(OUTPUT), TITLED);
  });

  test("Save As writes the output through the save dialog", { timeout: 60000 }, async () => {
    // No download folder chosen: the dialog proposes the name alone, in the default download
    // folder (VornText under the desktop's download folder, ~/Downloads when it names none).
    const saved = path.join(process.env.HOME, "Downloads", "VornText", "VornText_title.txt");
    await rm(saved, { force: true });
    await recordToasts(driver);
    await driver.findElement(By.xpath("//button[normalize-space(.)='Save As']")).click();
    const dialog = await dialogWindow("Save File");
    await xdotool("windowfocus", "--sync", dialog);
    await xdotool("key", "--clearmodifiers", "Return");
    await waitFor("the toast", () => toastSeen(driver, "File saved!"));
    assert.equal(await readFile(saved, "utf8"), TITLED);
    await rm(saved, { force: true });
  });

  test(
    "Cloud Mode rephrases with the key connected in the account card",
    { timeout: 60000, skip: cloudSkip },
    async () => {
      await driver.findElement(By.css("button[title='Preferences']")).click();
      const field = await driver.wait(until.elementLocated(By.css("input.api-key-input")), 5000);
      await field.sendKeys(KEY);
      await driver.findElement(By.xpath("//button[normalize-space(.)='Connect Key']")).click();
      const heading = await driver.findElement(By.css(".user-details h3"));
      await driver.wait(until.elementTextIs(heading, "Ada Lovelace"), 10000);
      await driver.findElement(By.css("button[aria-label='Close Preferences']")).click();

      await driver.wait(until.elementLocated(By.css(".toggle-container .toggle-slider")), 5000);
      await driver.findElement(By.css(".toggle-container .toggle-slider")).click();
      await waitFor(
        "the double's rephrasing in the output",
        async () => (await value(OUTPUT)) === `[improve] ${TEXT}`,
      );
      const [rephrase] = web.requests("rephrase");
      assert.equal(rephrase.headers.authorization, `Bearer ${KEY}`);
      assert.deepEqual(JSON.parse(rephrase.body), { text: TEXT, type: "improve" });
    },
  );

  test(
    'the key survives a restart, and "Quit VornText" ends the program with 0',
    { timeout: 90000 },
    async (t) => {
      await program.quit();
      program = undefined;
      web?.reset();
      const second = launchProgram();
      t.after(second.stop);
      if (!cloudSkip) {
        await waitFor(
          "the restored key's profile lookup",
          () => web.requests("profile").some((r) => r.headers.authorization === `Bearer ${KEY}`),
          15000,
        );
      }
      const secondTray = await findTray(second.pid);
      await clickTrayItem(secondTray, "Quit VornText");
      const { code, signal } = await exitWithin(second, 10000);
      assert.deepEqual({ code, signal }, { code: 0, signal: null });
    },
  );
});
