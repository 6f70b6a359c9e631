// The preferences inside the real program: the download folder chosen with the real folder dialog,
// Save As into it through the real save dialog, its listing in the Files tab, what Open and the
// Files tab say of a folder that cannot serve, and the General tab's start-at-login switch with
// the autostart entry it writes, as the desktop's autostart runner reads it.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import {
  chmodSync,
  copyFileSync,
  existsSync,
  mkdirSync,
  readFileSync,
  readdirSync,
  realpathSync,
  rmSync,
  writeFileSync,
} from "node:fs";
import path from "node:path";
import { promisify } from "node:util";
import { By, until } from "selenium-webdriver";
import { choosePath, dialogWindow, keys } from "./lib/dialogs.mjs";
import { BINARY, startProgram } from "./lib/program.mjs";
import { INPUT, OUTPUT, recordToasts, startWorkspace, toastSeen } from "./lib/workspace.mjs";
import { findWindows } from "./lib/x11.mjs";

const run = promisify(execFile);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function waitFor(check, timeoutMs, what) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

const value = (driver, selector) =>
  driver.executeScript(`return document.querySelector('${selector}').value`);

async function click(driver, text) {
  const button = await driver.findElement(By.xpath(`//button[normalize-space()="${text}"]`));
  await button.click();
}

// Native dialogs are modal: a WebDriver click would wait on them. Click from the page instead.
function clickLater(driver, text) {
  return driver.executeScript(
    `setTimeout(() => [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === arguments[0]).click(), 0)`,
    text,
  );
}

test(
  "a folder chosen in the preferences is where Save As saves and what the Files tab lists",
  { timeout: 120000 },
  async (t) => {
    const { driver } = await startWorkspace(t);
    const folder = path.join(process.env.HOME, "Texts");
    mkdirSync(folder, { recursive: true });

    try {
      await driver.findElement(By.css('button[title="Preferences"]')).click();
      await click(driver, "General");
      await clickLater(driver, "Change Folder");
      const picker = await dialogWindow("Select Default Download Folder");
      await choosePath(picker, `${folder}/`);
      await waitFor(
        async () => (await value(driver, 'input[aria-label="Download Location"]')) === folder,
        10000,
        "the chosen folder",
      );
      assert.equal(
        await driver.executeScript("return localStorage.getItem('vorntext_download_path')"),
        folder,
      );

      await driver.findElement(By.css(".close-settings-btn")).click();
      await driver.findElement(By.css(INPUT)).sendKeys("saved through the dialog");
      await waitFor(
        async () => (await value(driver, OUTPUT)) === "Saved Through The Dialog",
        5000,
        "the output",
      );
      await recordToasts(driver);
      await clickLater(driver, "Save As");
      // The dialog opens in the chosen folder with the proposed name: accepting it saves there.
      await keys(await dialogWindow("Save File"), "Return");
      const target = path.join(folder, "VornText_title.txt");
      await waitFor(() => existsSync(target), 10000, "the saved file");
      await waitFor(
        () => readFileSync(target, "utf8") === "Saved Through The Dialog",
        5000,
        "the file's text",
      );
      await waitFor(() => toastSeen(driver, "File saved!"), 5000, "the toast");

      mkdirSync(path.join(folder, "Archive"));
      mkdirSync(path.join(folder, ".hidden"));
      await driver.findElement(By.css('button[title="Preferences"]')).click();
      await click(driver, "Files");
      const rows = () =>
        driver.executeScript(
          "return [...document.querySelectorAll('[data-testid=saved-files] span:last-child')].map((s) => s.textContent)",
        );
      await waitFor(async () => (await rows()).length > 0, 5000, "the listing");
      assert.deepEqual(await rows(), ["Archive", "VornText_title.txt"]);
    } finally {
      // The page's storage outlives this program in the session: later tests expect no folder.
      await driver.executeScript("localStorage.removeItem('vorntext_download_path')");
    }
  },
);

test(
  "with no folder chosen, Open, the Files tab and Save As all reach the desktop's download folder with VornText under it",
  { timeout: 120000 },
  async (t) => {
    // The desktop names its download folder in user-dirs.dirs; the program reads it as it starts.
    const userDirs = path.join(process.env.XDG_CONFIG_HOME, "user-dirs.dirs");
    writeFileSync(userDirs, 'XDG_DOWNLOAD_DIR="$HOME/Fetched"\n');
    t.after(() => rmSync(userDirs, { force: true }));
    const folder = path.join(process.env.HOME, "Fetched", "VornText");
    t.after(() => rmSync(path.join(process.env.HOME, "Fetched"), { recursive: true, force: true }));
    const openLog = process.env.VORNTEXT_TEST_OPEN_LOG;
    const opened = () => readFileSync(openLog, "utf8").split("\n").filter(Boolean);
    const openedBefore = opened().length;

    const { driver } = await startWorkspace(t);
    await recordToasts(driver);
    await driver.findElement(By.css('button[title="Preferences"]')).click();
    await click(driver, "General");
    // The field shows the real folder; the page keeps the default as it was.
    await waitFor(
      async () => (await value(driver, 'input[aria-label="Download Location"]')) === folder,
      5000,
      "the default folder's real path in the field",
    );
    assert.equal(
      await driver.executeScript("return localStorage.getItem('vorntext_download_path')"),
      null,
    );
    assert.equal(existsSync(folder), false);
    await click(driver, "Open");
    await waitFor(() => opened().length > openedBefore, 10000, "the folder to be opened");
    assert.deepEqual(opened().slice(openedBefore), [folder]);
    assert.ok(existsSync(folder), "the folder was not made");
    assert.equal(await toastSeen(driver, "Error opening folder."), false);

    writeFileSync(path.join(folder, "notes.txt"), "kept here");
    mkdirSync(path.join(folder, "Older"));
    await click(driver, "Files");
    const rows = () =>
      driver.executeScript(
        "return [...document.querySelectorAll('[data-testid=saved-files] span:last-child')].map((s) => s.textContent)",
      );
    await waitFor(async () => (await rows()).length > 0, 5000, "the listing");
    assert.deepEqual(await rows(), ["Older", "notes.txt"]);

    await driver.findElement(By.css(".close-settings-btn")).click();
    await driver.findElement(By.css(INPUT)).sendKeys("saved with no folder chosen");
    await waitFor(
      async () => (await value(driver, OUTPUT)) === "Saved With No Folder Chosen",
      5000,
      "the output",
    );
    await clickLater(driver, "Save As");
    // The dialog proposes the name alone and opens in the default folder: accepting saves there.
    await keys(await dialogWindow("Save File"), "Return");
    const target = path.join(folder, "VornText_title.txt");
    await waitFor(() => existsSync(target), 10000, "the saved file");
    await waitFor(
      () => readFileSync(target, "utf8") === "Saved With No Folder Chosen",
      5000,
      "the file's text",
    );
    await waitFor(() => toastSeen(driver, "File saved!"), 5000, "the toast");
  },
);

// Folders that cannot serve as the download folder, as the desktop or a stored choice names them.
const unusableFolders = [
  {
    name: "the desktop's download folder inside /proc",
    userDirs: 'XDG_DOWNLOAD_DIR="/proc/vorntext-nowhere"',
    shown: () => "/proc/vorntext-nowhere/VornText",
    says: "The download folder does not exist and cannot be made.",
  },
  {
    name: "the desktop's download folder is a regular file",
    userDirs: 'XDG_DOWNLOAD_DIR="$HOME/Fetched"',
    prepare: (home) => writeFileSync(path.join(home, "Fetched"), "a file"),
    shown: (home) => path.join(home, "Fetched", "VornText"),
    says: "The download folder does not exist and cannot be made.",
  },
  {
    name: "VornText in the desktop's download folder is a regular file",
    userDirs: 'XDG_DOWNLOAD_DIR="$HOME/Fetched"',
    prepare: (home) => {
      mkdirSync(path.join(home, "Fetched"));
      writeFileSync(path.join(home, "Fetched", "VornText"), "a file");
    },
    shown: (home) => path.join(home, "Fetched", "VornText"),
    says: "The download location is not a folder.",
  },
  {
    name: "a chosen folder that is gone",
    stored: (home) => path.join(home, "Gone"),
    shown: (home) => path.join(home, "Gone"),
    says: "The download folder does not exist.",
  },
  {
    // A folder that even root may not list here; the file manager still gets to open it.
    name: "a chosen folder that cannot be read",
    stored: () => "/proc/1/map_files",
    shown: () => "/proc/1/map_files",
    opens: true,
    says: "The download folder cannot be read.",
  },
];

test(
  "a download folder that cannot serve: Open and the Files tab say what is wrong with it",
  { timeout: 240000 },
  async (t) => {
    const home = process.env.HOME;
    assert.throws(() => readdirSync("/proc/1/map_files"), { code: "EACCES" });
    const userDirs = path.join(process.env.XDG_CONFIG_HOME, "user-dirs.dirs");
    const openLog = process.env.VORNTEXT_TEST_OPEN_LOG;
    const opened = () => readFileSync(openLog, "utf8").split("\n").filter(Boolean);
    const savedFiles = (driver) =>
      driver.executeScript(
        "return document.querySelector('[data-testid=saved-files]').textContent.trim()",
      );

    for (const unusable of unusableFolders) {
      await t.test(unusable.name, { timeout: 60000 }, async (st) => {
        if (unusable.userDirs) writeFileSync(userDirs, `${unusable.userDirs}\n`);
        st.after(() => rmSync(userDirs, { force: true }));
        st.after(() => rmSync(path.join(home, "Fetched"), { recursive: true, force: true }));
        unusable.prepare?.(home);
        const openedBefore = opened().length;

        const { driver } = await startWorkspace(st);
        try {
          if (unusable.stored) {
            await driver.executeScript(
              "localStorage.setItem('vorntext_download_path', arguments[0])",
              unusable.stored(home),
            );
            await driver.navigate().refresh();
            await driver.wait(until.elementLocated(By.css(INPUT)), 10000);
          }
          await recordToasts(driver);
          await driver.findElement(By.css('button[title="Preferences"]')).click();
          await click(driver, "General");
          await waitFor(
            async () =>
              (await value(driver, 'input[aria-label="Download Location"]')) ===
              unusable.shown(home),
            5000,
            "the folder in the field",
          );

          await click(driver, "Open");
          if (unusable.opens) {
            await waitFor(() => opened().length > openedBefore, 10000, "the folder to be opened");
            assert.deepEqual(opened().slice(openedBefore), [unusable.shown(home)]);
          } else {
            await waitFor(
              () => toastSeen(driver, unusable.says),
              5000,
              `the toast "${unusable.says}"`,
            );
            assert.equal(await toastSeen(driver, "Error opening folder."), false);
          }

          await click(driver, "Files");
          await waitFor(
            async () => (await savedFiles(driver)) === unusable.says,
            5000,
            `the Files tab to say "${unusable.says}"`,
          );
        } finally {
          // The page's storage outlives this program in the session: later tests expect no folder.
          await driver.executeScript("localStorage.removeItem('vorntext_download_path')");
        }
      });
    }
  },
);

test(
  "the General tab's switch creates and removes the autostart entry",
  { timeout: 90000 },
  async (t) => {
    const { driver } = await startWorkspace(t);
    const entry = path.join(process.env.XDG_CONFIG_HOME, "autostart", "VornText.desktop");
    assert.equal(existsSync(entry), false);

    await driver.findElement(By.css('button[title="Preferences"]')).click();
    await click(driver, "General");
    const toggle = await driver.wait(
      until.elementLocated(By.css(".settings-item .toggle-switch.premium")),
      5000,
    );
    await toggle.click();
    await waitFor(() => existsSync(entry), 5000, "the autostart entry");
    assert.match(readFileSync(entry, "utf8"), /^Exec=.*--minimized$/m);
    const checkbox = await driver.findElement(
      By.css('input[aria-label="Launch on System Startup"]'),
    );
    assert.equal(await checkbox.isSelected(), true);

    await toggle.click();
    await waitFor(() => !existsSync(entry), 5000, "the entry to go");
    assert.equal(await checkbox.isSelected(), false);
  },
);

// The desktop's own autostart runner (openbox's, as a session without systemd runs it): `--list`
// marks each entry it would start with "[*]" and each it would leave with "[ ]".
async function autostartList() {
  const { stdout } = await run("/usr/lib/x86_64-linux-gnu/openbox-xdg-autostart", ["--list"], {
    timeout: 15000,
  });
  return stdout;
}

test(
  "a start-at-login entry of a program that is gone starts nothing at login",
  { timeout: 90000 },
  async (t) => {
    // A copy of the program where a blank and a percent sign need the entry's escapes.
    const folder = path.join(process.env.VORNTEXT_TEST_SESSION_DIR, "Program 100%");
    const program = path.join(folder, "vorntext");
    mkdirSync(folder, { recursive: true });
    t.after(() => rmSync(folder, { recursive: true, force: true }));
    copyFileSync(realpathSync(BINARY), program);
    chmodSync(program, 0o755);
    const entry = path.join(process.env.XDG_CONFIG_HOME, "autostart", "VornText.desktop");
    t.after(() => rmSync(entry, { force: true }));

    const started = await startWorkspace(t, { binary: program });
    const { driver } = started;
    await driver.findElement(By.css('button[title="Preferences"]')).click();
    await click(driver, "General");
    await driver.findElement(By.css(".settings-item .toggle-switch.premium")).click();
    await waitFor(() => existsSync(entry), 5000, "the autostart entry");
    await started.quit();

    await run("desktop-file-validate", [entry], { timeout: 15000 });
    const listed = `[*] VornText\n\t  File: ${entry}\n`;
    assert.ok((await autostartList()).includes(listed), await autostartList());

    rmSync(program);
    const after = await autostartList();
    assert.ok(after.includes(`[ ] VornText\n\t  File: ${entry}\n`), after);
    assert.match(after, /Excluded by: TryExec \(.*Program 100%\/vorntext\)/);
  },
);

// How much a region of the program's window varies, as the X server shows it to the user: 0 for
// a flat, empty box. Not WebDriver's screenshot: that waits for the engine's next drawn frame, and
// on a busy machine the engine at times draws none while the page stands still, so the request
// waits until some input changes the page (seen past two minutes).
async function windowRegionSpread(window, rect) {
  const file = path.join(process.env.VORNTEXT_TEST_SESSION_DIR, "onboarding-grab.png");
  await run("import", ["-window", String(window), file], { timeout: 20000 });
  const geometry = `${Math.round(rect.width)}x${Math.round(rect.height)}+${Math.round(rect.x)}+${Math.round(rect.y)}`;
  const { stdout } = await run(
    "/usr/bin/convert",
    [file, "-crop", geometry, "-format", "%[fx:standard_deviation]", "info:"],
    { timeout: 20000 },
  );
  return Number(stdout.trim());
}

test(
  "the first start shows the onboarding with its pictures; after Get Started it stays away",
  { timeout: 120000 },
  async (t) => {
    const first = await startProgram();
    t.after(first.quit);
    const { driver } = first;
    // Where the time goes, for a run that ends at the time limit.
    let since = Date.now();
    const took = (what) => {
      t.diagnostic(`${what}: ${Date.now() - since} ms`);
      since = Date.now();
    };
    // The first page of a freshly started program on a fully loaded machine: seconds, not minutes.
    await driver.wait(until.elementLocated(By.css(INPUT)), 30000);
    took("the main view");
    await driver.executeScript("localStorage.removeItem('vorntext_onboarded')");
    await driver.navigate().refresh();
    const image = await driver.wait(until.elementLocated(By.css("img.onboarding-image")), 30000);
    took("the onboarding after the reload");
    const [window] = await findWindows(first.pid);
    assert.ok(window, "the program's window was not found");
    // The slide and the overlay fade in (slowly under software rendering); then the picture
    // must be painted, not an empty frame.
    let grabs = 0;
    await waitFor(
      async () => {
        const rect = await image.getRect();
        const inner = {
          x: rect.x + 8,
          y: rect.y + 8,
          width: rect.width - 16,
          height: rect.height - 16,
        };
        grabs += 1;
        return (await windowRegionSpread(window, inner)) > 0.05;
      },
      30000,
      "the welcome picture to be painted",
    );
    took(`the picture painted (${grabs} grabs)`);

    for (let step = 0; step < 3; step++) await click(driver, "Next");
    await click(driver, "Get Started 🚀");
    assert.equal((await driver.findElements(By.css(".onboarding-overlay"))).length, 0);
    took("the slides clicked through");
    await first.quit();

    const second = await startProgram();
    t.after(second.quit);
    await second.driver.wait(until.elementLocated(By.css(INPUT)), 30000);
    took("the second start's main view");
    await sleep(500);
    assert.equal((await second.driver.findElements(By.css(".onboarding-overlay"))).length, 0);
    assert.equal(
      await second.driver.executeScript("return localStorage.getItem('vorntext_onboarded')"),
      "true",
    );
  },
);
