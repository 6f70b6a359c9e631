// The look kept: four settled screens of the real program, grabbed from its X window, against the
// reference pictures in tests/look/ (run inside the headless desktop with the test build).
//   onboarding  the first start, its first slide
//   main        the main view with a text and its Title Case output, scrolled to show both editors,
//               nothing focused
//   picker      the tool picker open
//   palette     the glyph palette open (its search field holds the caret, which blinks)
// Each figure is the normalised RMSE of the new grab against its reference.
//   node scripts/bench/look.mjs            compare (records the figures)
//   node scripts/bench/look.mjs --update   grab the reference pictures anew
// VORNTEXT_LOOK_ENV="NAME=VALUE ..." runs the program with these variables added (for a look at a
// rendering path the machine would not choose by itself); the figures' names then carry them.
import { copyFile, mkdir, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { By, until } from "selenium-webdriver";
import { ROOT, startProgram } from "../../tests/e2e/lib/program.mjs";
import { findWindows } from "../../tests/e2e/lib/x11.mjs";
import { xdotool } from "../../tests/e2e/lib/desktop.mjs";
import { lookDifference, openPixelClock, settle } from "./lib/pixels.mjs";
import { record } from "./lib/record.mjs";

const REFERENCE = path.join(ROOT, "tests", "look");
const update = process.argv.includes("--update");
const extraEnv = Object.fromEntries(
  (process.env.VORNTEXT_LOOK_ENV ?? "")
    .split(/\s+/)
    .filter(Boolean)
    .map((pair) => [pair.slice(0, pair.indexOf("=")), pair.slice(pair.indexOf("=") + 1)]),
);
const label = Object.keys(extraEnv).length ? ` (${process.env.VORNTEXT_LOOK_ENV.trim()})` : "";
// The palette's search field holds a blinking caret: its grab may catch it either way.
const LIMITS = { onboarding: 0.005, main: 0.005, picker: 0.005, palette: 0.01 };
const INPUT = 'textarea[aria-label="Original Text"]';
const OUTPUT = 'textarea[aria-label="Formatted Output"]';
const TEXT =
  "the quick brown fox jumps over the lazy dog. pack my box with five dozen liquor jugs.\n" +
  "how vexingly quick daft zebras jump!";

const work = await mkdtemp(path.join(tmpdir(), "vorntext-look-"));
// A first start: storage of its own, so the onboarding shows.
const env = {
  XDG_DATA_HOME: path.join(work, "data"),
  XDG_CACHE_HOME: path.join(work, "cache"),
  ...extraEnv,
};
let failed = false;
const stops = [];
const program = await startProgram({ env });
try {
  const { driver } = program;
  await driver.manage().setTimeouts({ script: 20000 });
  const [windowId] = await findWindows(program.pid);
  if (!windowId) throw new Error("the window main was not found");
  // The pointer rests outside the window, so nothing is hovered.
  await xdotool("mousemove", "1279", "1023");

  const clock = openPixelClock();
  stops.push(() => clock.close());
  clock.send(`window ${windowId}`);
  let previous;

  const shoot = async (name) => {
    // Pictures decoded first: a compositing renderer under load may show them seconds later.
    await driver.wait(
      () =>
        driver.executeScript(
          "return [...document.images].every((image) => image.complete && image.naturalWidth > 0)",
        ),
      20000,
    );
    const { file, cleanup } = await settle(windowId, { clock, unlike: previous, steady: 6 });
    try {
      previous = path.join(work, `${name}.png`);
      await copyFile(file, previous);
      const target = path.join(REFERENCE, `${name}.png`);
      if (update) {
        await mkdir(REFERENCE, { recursive: true });
        await copyFile(file, target);
        console.log(`${name}: reference taken (${path.relative(ROOT, target)})`);
        return;
      }
      const difference = await lookDifference(file, target);
      const limit = LIMITS[name];
      console.log(
        `look of ${name}${label}: RMSE ${difference.toFixed(4)} against its reference (at most ${limit})`,
      );
      record({
        name: `look: ${name}${label}, RMSE to reference`,
        value: difference,
        unit: "",
        ratio: difference / limit,
        limit: 1,
        target: `<= ${limit}`,
      });
      if (difference > limit) {
        failed = true;
        const kept = path.join(tmpdir(), `vorntext-look-${name}.png`);
        await copyFile(file, kept);
        console.log(`  the grab is kept as ${kept}`);
      }
    } finally {
      await cleanup();
    }
  };

  await driver.wait(until.elementLocated(By.css(".onboarding-modal")), 20000);
  await shoot("onboarding");

  await driver.executeScript("localStorage.setItem('vorntext_onboarded', 'true')");
  await driver.navigate().refresh();
  const input = await driver.wait(until.elementLocated(By.css(INPUT)), 20000);
  await driver.executeScript(
    `const area = arguments[0];
     Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(area, arguments[1]);
     area.dispatchEvent(new Event("input", { bubbles: true }));`,
    input,
    TEXT,
  );
  await driver.wait(
    () =>
      driver.executeScript(
        `return document.querySelector('${OUTPUT}').value.startsWith("The Quick")`,
      ),
    10000,
  );
  // The narrow window stacks the editors: the main view scrolled to its end shows both.
  await driver.executeScript(
    "document.activeElement?.blur(); document.querySelector('.app-wrapper').scrollTop = 100000",
  );
  await shoot("main");
  await driver.executeScript("document.querySelector('.app-wrapper').scrollTop = 0");

  await driver.findElement(By.css(".custom-dropdown-selected")).click();
  await driver.wait(until.elementLocated(By.css(".custom-dropdown-menu")), 5000);
  await shoot("picker");

  await driver.executeScript("document.querySelector('.dropdown-overlay').click()");
  await driver.executeScript(
    `window.dispatchEvent(new KeyboardEvent("keydown", { key: "E", ctrlKey: true, shiftKey: true, bubbles: true }))`,
  );
  await driver.wait(until.elementLocated(By.css(".glyph-palette-modal")), 5000);
  await driver.wait(
    () =>
      driver.executeScript("return document.activeElement?.closest('.glyph-search-bar') !== null"),
    5000,
  );
  await shoot("palette");
} finally {
  for (const stop of stops) await stop();
  await program.quit();
  await rm(work, { recursive: true, force: true, maxRetries: 5 }).catch(() => {});
}
process.exitCode = failed ? 1 : 0;
