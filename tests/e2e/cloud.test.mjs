// The cloud client inside the real program: the key kept in the desktop keyring, the page's
// requests leaving the program's own origin for the (local stand-in of the) services, and the
// replies in the output pane.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { By, until } from "selenium-webdriver";
import { builtServicePort, startCloudService } from "../doubles/cloud-service.mjs";
import { startProgram } from "./lib/program.mjs";
import { clipboardText, ownClipboard, sleep, viewable } from "./lib/desktop.mjs";
import { findWindows } from "./lib/x11.mjs";
import { setInputText } from "./lib/workspace.mjs";

const webPort = builtServicePort("VITE_VORNTEXT_WEB_SERVICE");
const translationPort = builtServicePort("VITE_VORNTEXT_TRANSLATION_SERVICE");
const skip =
  webPort && translationPort
    ? false
    : "the program was not built against the local cloud services (./scripts/test.sh does that)";

const ENTRY = ["service", "com.derodiv.vorntext", "user", "api_key"];

function secretTool(args, input) {
  return new Promise((resolve, reject) => {
    const child = execFile("secret-tool", args, { timeout: 10000 }, (error, stdout) => {
      if (error) reject(error);
      else resolve(stdout);
    });
    child.stdin.end(input ?? "");
  });
}

const storeKey = (key) => secretTool(["store", "--label=VornText API key", ...ENTRY], key);
const storedKey = () => secretTool(["lookup", ...ENTRY]);
const clearKey = () => secretTool(["clear", ...ENTRY]).catch(() => undefined);

async function startServices(t) {
  const web = await startCloudService({ port: webPort });
  t.after(() => web.close());
  const translation = await startCloudService({ port: translationPort });
  t.after(() => translation.close());
  return { web, translation };
}

async function openWorkspace(t) {
  const program = await startProgram();
  t.after(program.quit);
  const { driver } = program;
  const pageRendered = () =>
    driver.wait(
      () => driver.executeScript("return document.querySelector('#root')?.childElementCount > 0"),
      10000,
      "the page rendered nothing into #root",
    );
  // A first start shows the onboarding over everything; these tests are about the cloud client.
  await pageRendered();
  await driver.executeScript("localStorage.setItem('vorntext_onboarded', 'true')");
  await driver.navigate().refresh();
  await pageRendered();
  return program;
}

async function waitFor(what, check, ms = 10000) {
  const deadline = Date.now() + ms;
  let last;
  while (Date.now() < deadline) {
    last = await check();
    if (last) return last;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.fail(`${what} (last seen: ${JSON.stringify(last)})`);
}

async function outputText(driver) {
  return driver.executeScript(
    "return document.querySelector('textarea[aria-label=\"Formatted Output\"]')?.value",
  );
}

test(
  "a key kept in the keyring is restored at start and rephrasing uses it",
  { timeout: 120000, skip },
  async (t) => {
    await clearKey();
    t.after(clearKey);
    await storeKey("dv_live_good");
    const { web } = await startServices(t);
    const { driver } = await openWorkspace(t);

    await waitFor("a profile lookup with the stored key", () =>
      web.requests("profile").some((r) => r.headers.authorization === "Bearer dv_live_good"),
    );
    assert.equal(web.requests("profile")[0].origin, "vorntext://localhost");

    await driver.findElement(By.css(".toggle-container .toggle-slider")).click();
    await driver
      .findElement(By.css("textarea[aria-label='Original Text']"))
      .sendKeys("hello there");
    await waitFor(
      "the double's reply in the output pane",
      async () => (await outputText(driver)) === "[improve] hello there",
    );
    const [rephrase] = web.requests("rephrase");
    assert.equal(rephrase.headers.authorization, "Bearer dv_live_good");
    assert.equal(rephrase.body, '{"text":"hello there","type":"improve"}');
  },
);

test(
  "a key connected in the account card is kept in the keyring and restored at the next start",
  { timeout: 180000, skip },
  async (t) => {
    await clearKey();
    t.after(clearKey);
    const { web } = await startServices(t);

    const first = await openWorkspace(t);
    await first.driver.findElement(By.css("button[title='Preferences']")).click();
    // The account card is the tab the preferences open on: its key field must be there.
    const field = await first.driver.wait(
      until.elementLocated(By.css("input.api-key-input[type='password']")),
      10000,
      "the preferences show no key field on the account card",
    );
    await field.sendKeys("dv_live_good");
    await first.driver.findElement(By.xpath("//button[normalize-space()='Connect Key']")).click();
    await waitFor("the key in the keyring", async () => (await storedKey()) === "dv_live_good");
    await first.quit();

    web.reset();
    const second = await openWorkspace(t);
    await waitFor("the restored key's profile lookup", () =>
      web.requests("profile").some((r) => r.headers.authorization === "Bearer dv_live_good"),
    );
    await second.driver.findElement(By.css("button[title='Preferences']")).click();
    const heading = await second.driver.wait(
      until.elementLocated(By.css(".user-details h3")),
      10000,
    );
    await second.driver.wait(until.elementTextIs(heading, "Ada Lovelace"), 10000);
    assert.equal(
      await second.driver.findElement(By.css("input.api-key-input")).getAttribute("value"),
      "dv_live_good",
    );
  },
);

test(
  "translation requests that never answer do not keep a newer run from going out",
  { timeout: 180000, skip },
  async (t) => {
    const { translation } = await startServices(t);
    // More silent requests than the web view keeps connections open to one host.
    const silent = 7;
    for (let i = 0; i < silent; i += 1) {
      translation.script("translate", { until: new Promise(() => undefined) });
    }
    const { driver } = await openWorkspace(t);
    await driver.findElement(By.css(".toggle-container .toggle-slider")).click();
    await driver.findElement(By.css(".custom-dropdown-selected")).click();
    await driver.executeScript(
      "[...document.querySelectorAll('.dropdown-item')].find((e) => e.textContent.includes('Universal Translator')).click()",
    );
    const type = (text) => setInputText(driver, text);
    for (let i = 1; i <= silent; i += 1) {
      await type(`text ${i}`);
      await waitFor(
        `request ${i} at the translation service`,
        () => translation.requests("translate").length === i,
      );
    }
    await type("the last text");
    await waitFor(
      "the reply to the newest run in the output pane",
      async () => (await outputText(driver)) === "[spa_Latn] the last text",
    );
    await waitFor("every superseded request cancelled", () =>
      translation
        .requests("translate")
        .slice(0, silent)
        .every((r) => r.cancelled),
    );
  },
);

test(
  "a 50 MB reply is refused with a clear text; a reply that never comes ends after 30 s, and Copy & Hide leaves that error text off the clipboard",
  { timeout: 180000, skip },
  async (t) => {
    const { web } = await startServices(t);
    web.script(
      "detect",
      { body: `{"error":"${"a".repeat(50 * 1024 * 1024)}"}` },
      { until: new Promise(() => undefined) },
    );
    const program = await openWorkspace(t);
    const { driver } = program;
    await driver.findElement(By.css(".toggle-container .toggle-slider")).click();
    await driver.findElement(By.css(".custom-dropdown-selected")).click();
    await driver.executeScript(
      "[...document.querySelectorAll('.dropdown-item')].find((e) => e.textContent.includes('Neural AI Detector')).click()",
    );
    const type = (text) => setInputText(driver, text);
    const copyAndHide = () =>
      driver.executeScript(
        "return [...document.querySelectorAll('button')].find((b) => b.textContent.includes('Copy & Hide'))?.disabled",
      );

    await type("the first text");
    await waitFor(
      "the refusal of the huge reply in the output pane",
      async () =>
        (await outputText(driver)) ===
        "\u26A0\uFE0F Reply too large: VornText works on texts up to 512 KB.",
      20000,
    );
    assert.equal(await copyAndHide(), false);

    await type("the second text");
    await waitFor("the second request at the service", () => web.requests("detect").length === 2);
    assert.equal(await outputText(driver), "Analyzing text with Neural Engine...");
    assert.equal(await copyAndHide(), true);
    await waitFor(
      "the network-error text once the time limit passed",
      async () => (await outputText(driver)) === "\u26A0\uFE0F Network Error.",
      45000,
    );
    assert.equal(await copyAndHide(), false);
    assert.equal(web.requests("detect")[1].cancelled, true);
    const held = await ownClipboard("what the user copied before");
    t.after(() => held.stop());
    // A copy would hide the window, which a WebDriver click would wait for forever.
    await driver.executeScript(
      "setTimeout(() => [...document.querySelectorAll('button')].find((b) => b.textContent.includes('Copy & Hide')).click(), 0)",
    );
    await waitFor("the toast saying why nothing was copied", () =>
      driver.executeScript(
        "return document.querySelector('.toast-notification')?.textContent === 'Nothing copied: the output shows an error message, not a result.'",
      ),
    );
    // Longer than a copy waits before it hides the window.
    await sleep(1500);
    assert.equal(await clipboardText(), "what the user copied before");
    const [id] = await findWindows(program.pid);
    assert.ok(await viewable(id), "the window was hidden");
  },
);
