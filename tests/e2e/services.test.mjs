// The platform services as the page meets them in the real program: native dialogs driven like a
// user would, files, opening with the system handler, notifications, start at login, downloads.
// Opening goes to the session's fake default handler and notifications to its fake server.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import {
  chmod,
  mkdir,
  mkdtemp,
  readFile,
  readdir,
  realpath,
  rm,
  stat,
  writeFile,
} from "node:fs/promises";
import { existsSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { By } from "selenium-webdriver";
import { BINARY, startProgram } from "./lib/program.mjs";
import {
  INPUT,
  OUTPUT,
  recordToasts,
  startWorkspace,
  toastSeen,
  toastsSeen,
} from "./lib/workspace.mjs";
import { findWindows } from "./lib/x11.mjs";

const run = promisify(execFile);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const OPEN_LOG = process.env.VORNTEXT_TEST_OPEN_LOG;
const NOTIFY_LOG = process.env.VORNTEXT_TEST_NOTIFY_LOG;
const CONFIG_HOME = process.env.XDG_CONFIG_HOME;

// Sends one command through the page's bridge relay without waiting; returns the call's key.
function startCall(driver, cmd, args = {}, { headers, body } = {}) {
  const message = { cmd, args };
  if (headers) message.headers = headers;
  if (body !== undefined) message.body = Buffer.from(body, "utf8").toString("base64");
  return driver.executeScript(
    `const message = arguments[0];
     const calls = (window.__servicesTest ??= { next: 1, results: {} });
     const id = "services-test." + calls.next++;
     calls.results[id] = null;
     const onAnswer = (event) => {
       const detail = event.detail;
       if (typeof detail !== "string") return;
       const colon = detail.indexOf(":");
       if (detail.slice(1, colon) !== id) return;
       document.removeEventListener("vorntext:answer", onAnswer);
       const text = detail.slice(colon + 1);
       calls.results[id] = detail[0] === "1"
         ? { ok: true, value: text === "" ? null : JSON.parse(text) }
         : { ok: false, error: text };
     };
     document.addEventListener("vorntext:answer", onAnswer);
     const event = new CustomEvent("vorntext:invoke", {
       detail: id + ":" + JSON.stringify(message),
       cancelable: true,
     });
     if (document.dispatchEvent(event)) calls.results[id] = { ok: false, error: "no host" };
     return id;`,
    message,
  );
}

async function callResult(driver, id, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const answer = await driver.executeScript(
      "return window.__servicesTest.results[arguments[0]]",
      id,
    );
    if (answer) return answer;
    if (Date.now() > deadline) throw new Error(`no answer to call ${id}`);
    await sleep(50);
  }
}

async function call(driver, cmd, args, options) {
  return callResult(driver, await startCall(driver, cmd, args, options));
}

// The newest top-level window titled exactly `title` (other than `except`), once it is mapped.
async function dialogWindow(title, except = []) {
  const deadline = Date.now() + 15000;
  for (;;) {
    const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`], {
      timeout: 5000,
    }).catch(() => ({ stdout: "" }));
    const ids = stdout.split("\n").filter(Boolean).map(Number);
    const found = ids.filter((id) => !except.includes(id));
    if (found.length > 0) {
      // Mapped is not yet ready for keys.
      await sleep(500);
      return found.at(-1);
    }
    if (Date.now() > deadline) throw new Error(`no dialog titled "${title}"`);
    await sleep(100);
  }
}

async function keys(windowId, ...sequence) {
  await run("xdotool", ["windowfocus", "--sync", String(windowId)], { timeout: 5000 });
  await run("xdotool", ["key", "--clearmodifiers", ...sequence], { timeout: 5000 });
}

// Types a path where the chooser's focus is, defeats the inline completion, and accepts.
async function typePathAndAccept(windowId, path_) {
  await run("xdotool", ["windowfocus", "--sync", String(windowId)], { timeout: 5000 });
  await run("xdotool", ["type", "--delay", "10", path_], { timeout: 15000 });
  await sleep(200);
  await run("xdotool", ["key", "Delete", "Return"], { timeout: 5000 });
}

async function readLines(file) {
  return (await readFile(file, "utf8")).split("\n").filter(Boolean);
}

async function waitFor(what, check, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(100);
  }
}

const isRoot = process.getuid?.() === 0;

describe("platform services", { timeout: 300000 }, () => {
  let program;
  let driver;
  let work;
  let downloads;
  const userDirs = path.join(CONFIG_HOME, "user-dirs.dirs");

  before(async () => {
    work = await realpath(await mkdtemp(path.join(tmpdir(), "vorntext-services-")));
    // The download folder as the desktop names it; read by the program at its first download.
    downloads = path.join(work, "Fetched");
    await writeFile(userDirs, `XDG_DOWNLOAD_DIR="${downloads}"\n`);
    program = await startProgram();
    driver = program.driver;
    await driver.wait(
      () => driver.executeScript("return document.readyState === 'complete'"),
      10000,
    );
  });

  after(async () => {
    await program?.quit();
    await rm(userDirs, { force: true });
    if (work) {
      await chmod(path.join(work, "locked"), 0o700).catch(() => {});
      await rm(work, { recursive: true, force: true });
    }
  });

  test(
    "the folder picker answers the typed folder, and null when cancelled",
    { timeout: 60000 },
    async () => {
      const chosen = path.join(work, "Texts");
      await mkdir(chosen);
      const options = { directory: true, multiple: false, title: "Select Default Download Folder" };

      const picked = await startCall(driver, "plugin:dialog|open", { options });
      const picker = await dialogWindow("Select Default Download Folder");
      await keys(picker, "ctrl+l");
      await typePathAndAccept(picker, chosen);
      assert.deepEqual(await callResult(driver, picked), { ok: true, value: chosen });

      const cancelled = await startCall(driver, "plugin:dialog|open", { options });
      await keys(await dialogWindow("Select Default Download Folder"), "Escape");
      assert.deepEqual(await callResult(driver, cancelled), { ok: true, value: null });
    },
  );

  test(
    "a path the save dialog answered takes exactly the written bytes; no other path does",
    { timeout: 90000 },
    async () => {
      const folder = path.join(work, "Saved");
      await mkdir(folder);
      const filters = [
        {
          name: "VornText File",
          extensions: ["txt", "md", "csv", "log", "ini", "json", "yaml", "xml"],
        },
      ];
      const text = "line one\r\nM\u00fcller \u{1F4DD} caf\u00e9\nlast line without a break";

      // The page joins its folder and the name with a backslash; a plain full path works too.
      for (const [defaultPath, expected] of [
        [`${folder}\\VornText_snake.txt`, path.join(folder, "VornText_snake.txt")],
        [
          path.join(folder, "notes_VornText_title.md"),
          path.join(folder, "notes_VornText_title.md"),
        ],
      ]) {
        const saving = await startCall(driver, "plugin:dialog|save", {
          options: { defaultPath, filters },
        });
        await keys(await dialogWindow("Save File"), "Return");
        assert.deepEqual(await callResult(driver, saving), { ok: true, value: expected });

        const written = await call(
          driver,
          "plugin:fs|write_text_file",
          {},
          {
            headers: { path: encodeURIComponent(expected) },
            body: text,
          },
        );
        assert.deepEqual(written, { ok: true, value: null });
        assert.deepEqual(await readFile(expected), Buffer.from(text, "utf8"));
      }

      // Written again, the chosen file is replaced, not appended to.
      const chosen = path.join(folder, "VornText_snake.txt");
      await call(
        driver,
        "plugin:fs|write_text_file",
        {},
        { headers: { path: encodeURIComponent(chosen) }, body: "x" },
      );
      assert.equal(await readFile(chosen, "utf8"), "x");

      const other = path.join(folder, "not-chosen.txt");
      for (const target of [
        other,
        `${folder}/../Saved/not-chosen.txt`,
        path.join(work, "..", "evil.txt"),
      ]) {
        const refused = await call(
          driver,
          "plugin:fs|write_text_file",
          {},
          {
            headers: { path: encodeURIComponent(target) },
            body: "should not land",
          },
        );
        assert.equal(refused.ok, false, target);
        assert.equal(existsSync(target), false, target);
      }
    },
  );

  test(
    "read_dir lists a folder's direct entries with their kinds; an unreadable one is an error",
    { timeout: 30000 },
    async () => {
      const folder = path.join(work, "Listing");
      await mkdir(path.join(folder, ".git"), { recursive: true });
      await mkdir(path.join(folder, "b", "deeper"), { recursive: true });
      await writeFile(path.join(folder, "a.txt"), "a");

      const listed = await call(driver, "plugin:fs|read_dir", { path: folder });
      assert.equal(listed.ok, true, listed.error);
      const byName = (a, b) => a.name.localeCompare(b.name);
      assert.deepEqual(
        listed.value
          .map(({ name, isDirectory, isFile }) => ({ name, isDirectory, isFile }))
          .sort(byName),
        [
          { name: ".git", isDirectory: true, isFile: false },
          { name: "a.txt", isDirectory: false, isFile: true },
          { name: "b", isDirectory: true, isFile: false },
        ].sort(byName),
      );

      const unreadable = [path.join(work, "missing"), path.join(folder, "a.txt")];
      if (!isRoot) {
        const locked = path.join(work, "locked");
        await mkdir(locked);
        await chmod(locked, 0o000);
        unreadable.push(locked);
      }
      for (const target of unreadable) {
        const answer = await call(driver, "plugin:fs|read_dir", { path: target });
        assert.equal(answer.ok, false, target);
        assert.match(answer.error, /Failed to read folder/);
      }
    },
  );

  test(
    "open hands web links and folders to the default handler and nothing else",
    { timeout: 60000 },
    async () => {
      const before_ = (await readLines(OPEN_LOG)).length;
      const folder = path.join(work, "Open Me");
      await mkdir(folder);
      const file = path.join(work, "script.sh");
      await writeFile(file, "#!/bin/sh\n");

      const url = "https://vorntext.example/legal/privacy?x=1&y=2";
      assert.deepEqual(await call(driver, "plugin:shell|open", { path: url }), {
        ok: true,
        value: null,
      });
      await waitFor(
        "the handler to get the URL",
        async () => (await readLines(OPEN_LOG)).length >= before_ + 1,
      );
      assert.deepEqual(await call(driver, "plugin:shell|open", { path: folder }), {
        ok: true,
        value: null,
      });
      await waitFor(
        "the handler to get the folder",
        async () => (await readLines(OPEN_LOG)).length >= before_ + 2,
      );

      for (const target of [
        "file:///bin/sh",
        "smb://x",
        "\\\\host\\share",
        "-x",
        file,
        "javascript:alert(1)",
      ]) {
        const refused = await call(driver, "plugin:shell|open", { path: target });
        assert.equal(refused.ok, false, target);
        assert.match(refused.error, /Not allowed to open/);
      }
      // Whatever a refused target might have started has had time to arrive.
      await sleep(1500);
      assert.deepEqual((await readLines(OPEN_LOG)).slice(before_), [url, folder]);
    },
  );

  test(
    "links for a new window, or clicked with Ctrl or Shift, open once in the default handler",
    { timeout: 30000 },
    async () => {
      const before_ = (await readLines(OPEN_LOG)).length;
      const clickLink = (href, target, init) =>
        driver.executeScript(
          `const link = document.createElement("a");
         link.href = arguments[0];
         if (arguments[1]) link.target = arguments[1];
         link.textContent = "link";
         document.body.appendChild(link);
         link.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, button: 0, ...arguments[2] }));
         link.remove();`,
          href,
          target,
          init,
        );
      await clickLink("https://vorntext.example/new-window", "_blank", {});
      await clickLink("mailto:help@vorntext.example", "_blank", {});
      await clickLink("https://vorntext.example/ctrl", "", { ctrlKey: true });
      await clickLink("tel:+15550100", "", { shiftKey: true });
      // Not for the handler: a plain link, and a new-window link to a file.
      await clickLink("https://vorntext.example/plain", "", {});
      await clickLink("file:///bin/sh", "_blank", {});
      const expected = [
        "https://vorntext.example/new-window",
        "mailto:help@vorntext.example",
        "https://vorntext.example/ctrl",
        "tel:+15550100",
      ];
      await waitFor(
        "the links to arrive",
        async () => (await readLines(OPEN_LOG)).length >= before_ + expected.length,
      );
      await sleep(1000);
      assert.deepEqual((await readLines(OPEN_LOG)).slice(before_).sort(), [...expected].sort());
    },
  );

  test(
    "a notification's title and body arrive as typed, also through the page's Notification",
    { timeout: 30000 },
    async () => {
      const before_ = (await readLines(NOTIFY_LOG)).length;
      const title = "VornText <b>Background</b> \u{1F680}";
      const body = 'Command recognized: <b>bold</b> & "more" \u{1F642}. Processing natively!';
      const sent = await call(driver, "plugin:notification|notify", { options: { title, body } });
      assert.deepEqual(sent, { ok: true, value: null });

      // The page's own Notification: settled at load, read-only, and sending through notify.
      const permission = await waitFor("the permission to settle", () =>
        driver.executeScript(
          "return Notification.permission === 'default' ? null : Notification.permission",
        ),
      );
      assert.equal(permission, "granted");
      assert.equal(
        await driver.executeScript(
          "try { Notification.permission = 'denied'; return 'written'; } catch (e) { return e.message; }",
        ),
        "Readonly property",
      );
      assert.equal(
        await driver.executeAsyncScript("Notification.requestPermission().then(arguments[0])"),
        "granted",
      );
      await driver.executeScript(
        "new Notification(arguments[0], { title: arguments[0], body: arguments[1] })",
        "From the page \u{1F514}",
        "<i>as typed</i>",
      );

      const records = await waitFor("both notifications", async () => {
        const lines = (await readLines(NOTIFY_LOG)).slice(before_);
        return lines.length >= 2 ? lines.map((line) => JSON.parse(line)) : null;
      });
      assert.deepEqual(
        records.map(({ title: t, body: b }) => ({ title: t, body: b })),
        [
          { title, body },
          { title: "From the page \u{1F514}", body: "<i>as typed</i>" },
        ],
      );
    },
  );

  test(
    "start at login writes a valid entry that runs this program, and removes it",
    { timeout: 30000 },
    async () => {
      const entry = path.join(CONFIG_HOME, "autostart", "VornText.desktop");
      assert.deepEqual(await call(driver, "plugin:autostart|enable"), { ok: true, value: null });
      assert.deepEqual(await call(driver, "plugin:autostart|is_enabled"), {
        ok: true,
        value: true,
      });
      const text = await readFile(entry, "utf8");
      assert.match(text, /^\[Desktop Entry\]$/m);
      assert.ok(text.includes(`\nExec="${await realpath(BINARY)}" --minimized\n`), text);
      assert.ok(text.includes("\nName=VornText\nIcon=com.derodiv.vorntext\n"), text);
      await run("desktop-file-validate", [entry]);

      // Hidden=true is how a desktop switches an entry off.
      await writeFile(entry, `${text}Hidden=true\n`);
      assert.deepEqual(await call(driver, "plugin:autostart|is_enabled"), {
        ok: true,
        value: false,
      });

      assert.deepEqual(await call(driver, "plugin:autostart|disable"), { ok: true, value: null });
      assert.deepEqual(await call(driver, "plugin:autostart|is_enabled"), {
        ok: true,
        value: false,
      });
      assert.equal(existsSync(entry), false);
    },
  );

  test(
    "a blob download lands in the download folder under its name, never over another file",
    { timeout: 30000 },
    async () => {
      const download = (text, name) =>
        driver.executeScript(
          `const url = URL.createObjectURL(new Blob([arguments[0]], { type: "text/plain" }));
         const link = document.createElement("a");
         link.href = url;
         link.download = arguments[1];
         document.body.appendChild(link);
         link.click();
         link.remove();
         URL.revokeObjectURL(url);`,
          text,
          name,
        );
      // Each download follows a save that the user answered in the dialog: answered in a folder
      // of its own, where no earlier answer asks to be replaced.
      const saveAnswered = async () => {
        const saving = await startCall(driver, "plugin:dialog|save", {
          options: { defaultPath: path.join(work, "VornText_snake.txt") },
        });
        await keys(await dialogWindow("Save File"), "Return");
        assert.equal((await callResult(driver, saving)).ok, true);
      };
      // The default download folder: VornText under the desktop's download folder.
      const first = path.join(downloads, "VornText", "VornText_snake.txt");
      const second = path.join(downloads, "VornText", "VornText_snake (1).txt");
      await saveAnswered();
      await download("first \u{1F4C4}\r\n", "VornText_snake.txt");
      await waitFor(
        "the first download",
        async () => (await stat(first).catch(() => null))?.size > 0,
      );
      await saveAnswered();
      await download("second", "VornText_snake.txt");
      await waitFor(
        "the second download",
        async () => (await stat(second).catch(() => null))?.size > 0,
      );
      assert.equal(await readFile(first, "utf8"), "first \u{1F4C4}\r\n");
      assert.equal(await readFile(second, "utf8"), "second");
      assert.deepEqual((await readdir(path.join(downloads, "VornText"))).sort(), [
        "VornText_snake (1).txt",
        "VornText_snake.txt",
      ]);
    },
  );

  test(
    "the page's confirm asks with a native dialog and answers OK or Cancel",
    { timeout: 60000 },
    async () => {
      const main = await findWindows(program.pid);
      for (const [key, expected] of [
        ["Return", true],
        ["Escape", false],
      ]) {
        await driver.executeScript(
          "window.__confirmed = undefined; Promise.resolve(window.confirm('Replace the text?')).then((v) => { window.__confirmed = v; });",
        );
        await keys(await dialogWindow("VornText", main), key);
        const answer = await waitFor("the confirm answer", async () => {
          const value = await driver.executeScript("return window.__confirmed");
          return value === undefined ? null : { value };
        });
        assert.equal(answer.value, expected);
      }
    },
  );
});

// The main view past the onboarding, with "the quick brown fox" in Title Case in the output.
async function startWithTitledOutput(t) {
  const { driver } = await startWorkspace(t);
  await driver.findElement(By.css(INPUT)).sendKeys("the quick brown fox");
  await driver.wait(
    async () =>
      (await driver.executeScript(`return document.querySelector('${OUTPUT}').value`)) ===
      "The Quick Brown Fox",
    10000,
  );
  return driver;
}

test(
  "Save As in the page writes the output through the save dialog",
  { timeout: 90000 },
  async (t) => {
    const driver = await startWithTitledOutput(t);

    // No download folder chosen yet: the dialog proposes only the name, in the default download
    // folder (VornText under the desktop's download folder, ~/Downloads when it names none).
    const saved = path.join(process.env.HOME, "Downloads", "VornText", "VornText_title.txt");
    await rm(saved, { force: true });
    t.after(() => rm(saved, { force: true }));
    const saveAs = await driver.findElement(By.xpath("//button[normalize-space(.)='Save As']"));
    await recordToasts(driver);
    await saveAs.click();
    await keys(await dialogWindow("Save File"), "Return");
    await waitFor("the toast", () => toastSeen(driver, "File saved!"));
    assert.equal(await readFile(saved, "utf8"), "The Quick Brown Fox");
  },
);

// Save As whose write fails (nothing can be made in /proc, not even by root), so the web view downloads the
// output instead; `downloadDir` is the download folder the desktop names. Returns every toast the
// page showed, in order.
async function saveAsWithFailingWrite(t, downloadDir) {
  const userDirs = path.join(CONFIG_HOME, "user-dirs.dirs");
  await writeFile(userDirs, `XDG_DOWNLOAD_DIR="${downloadDir}"\n`);
  t.after(() => rm(userDirs, { force: true }));
  const driver = await startWithTitledOutput(t);
  await recordToasts(driver);
  await driver.findElement(By.xpath("//button[normalize-space(.)='Save As']")).click();
  const dialog = await dialogWindow("Save File");
  await keys(dialog, "ctrl+a");
  await typePathAndAccept(dialog, "/proc/vorntext-chosen.txt");
  await waitFor("a toast", async () => (await toastsSeen(driver)).length > 0);
  // A later toast would say otherwise: give the page a moment to show it.
  await sleep(1000);
  return toastsSeen(driver);
}

test(
  "Save As that falls back to a download names the folder the file went to",
  { timeout: 90000 },
  async (t) => {
    const work = await realpath(await mkdtemp(path.join(tmpdir(), "vorntext-fallback-")));
    t.after(() => rm(work, { recursive: true, force: true }));
    const downloads = path.join(work, "Fetched");
    const toasts = await saveAsWithFailingWrite(t, downloads);
    // The download takes the name the user confirmed in the dialog, not the one proposed.
    assert.deepEqual(toasts, [`Saved as vorntext-chosen.txt in ${downloads}/VornText`]);
    assert.deepEqual(await readdir(path.join(downloads, "VornText")), ["vorntext-chosen.txt"]);
    assert.equal(
      await readFile(path.join(downloads, "VornText", "vorntext-chosen.txt"), "utf8"),
      "The Quick Brown Fox",
    );
  },
);

test(
  "Save As says nothing was saved when the download cannot be saved either",
  { timeout: 90000 },
  async (t) => {
    const work = await realpath(await mkdtemp(path.join(tmpdir(), "vorntext-fallback-")));
    t.after(() => rm(work, { recursive: true, force: true }));
    // A file where the download folder would be: no folder can be made there, not even by root.
    await writeFile(path.join(work, "occupied"), "");
    const toasts = await saveAsWithFailingWrite(t, path.join(work, "occupied", "Fetched"));
    assert.deepEqual(toasts, ["Error saving file."]);
    assert.deepEqual(await readdir(work), ["occupied"]);
  },
);
