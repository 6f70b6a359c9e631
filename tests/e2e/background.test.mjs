// The page's background work inside the real program: the summon key while the preferences are
// open, and the clipboard command watch raising desktop notifications at the fake server.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { By, until } from "selenium-webdriver";
import { ROOT } from "./lib/program.mjs";
import { INPUT, OUTPUT, startWorkspace } from "./lib/workspace.mjs";
import { eventually, ownClipboard, sleep, summonUntilShown, viewable } from "./lib/desktop.mjs";
import { findWindows } from "./lib/x11.mjs";

const value = (driver, selector) =>
  driver.executeScript("return document.querySelector(arguments[0])?.value ?? null", selector);

test(
  "a summon with the preferences open shows them again and fills the input behind them",
  { timeout: 90000 },
  async (t) => {
    const { driver, pid } = await startWorkspace(t);
    const [id] = await findWindows(pid);
    await driver.findElement(By.css('button[title="Preferences"]')).click();
    await driver.wait(until.elementLocated(By.css(".settings-view")), 5000);
    // A WebDriver click would wait on the window it hides: the page clicks it itself.
    await driver.executeScript(
      "setTimeout(() => document.querySelector('.titlebar-btn.close-btn').click(), 0)",
    );
    assert.ok(await eventually(async () => !(await viewable(id))), "the window was not hidden");

    const owner = await ownClipboard("summoned behind the preferences");
    t.after(owner.stop);
    const shown = await summonUntilShown(id);
    assert.ok(shown, "the summon key did not show the window");
    assert.equal((await driver.findElements(By.css(".settings-view"))).length, 1);

    await driver.findElement(By.css(".close-settings-btn")).click();
    assert.ok(
      await eventually(
        async () => (await value(driver, OUTPUT)) === "Summoned Behind The Preferences",
      ),
      "the tool did not run on the summoned text",
    );
    assert.equal(await value(driver, INPUT), "summoned behind the preferences");
  },
);

test(
  "a copied /vorn command raises one notification; an image in between changes nothing",
  { timeout: 90000 },
  async (t) => {
    const log = process.env.VORNTEXT_TEST_NOTIFY_LOG;
    assert.ok(log, "runs inside scripts/desktop-session.sh");
    const records = () =>
      readFileSync(log, "utf8")
        .split("\n")
        .filter(Boolean)
        .map((line) => JSON.parse(line))
        .filter((record) => record.title === "VornText Background");
    const before = records().length;
    await startWorkspace(t);

    const text = "  /vorn translate this  ";
    let owner = await ownClipboard(text);
    assert.ok(
      await eventually(() => records().length > before, 10000),
      "no notification for the command",
    );
    assert.deepEqual(
      records()
        .slice(before)
        .map(({ title, body }) => ({ title, body })),
      [
        {
          title: "VornText Background",
          body: "Command recognized: translate this. Processing natively!",
        },
      ],
    );
    await owner.stop();

    // The clipboard's text read fails on an image; the watch keeps the text it saw last.
    const image = readFileSync(path.join(ROOT, "ui/public/favicon.png"));
    owner = await ownClipboard(image, "image/png");
    await sleep(2500);
    await owner.stop();
    owner = await ownClipboard(text);
    t.after(owner.stop);
    await sleep(2500);
    assert.equal(records().length, before + 1);
  },
);
