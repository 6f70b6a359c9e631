// Page code that tries to reach past what the user chose, met by the real program: a symbolic link
// or ".." on the way to the file chosen in the save dialog, control characters that would cut a
// path short, URLs outside the opener's scope, and mail links that name files to attach. The page
// code is modelled by scripts run in the window, calling the bridge as the page does.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { mkdir, mkdtemp, readFile, realpath, rm, symlink, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { invokeInPage, invokeManyInPage } from "./lib/bridge.mjs";
import { eventually, sleep, xdotool } from "./lib/desktop.mjs";
import { startProgram } from "./lib/program.mjs";

const OPEN_LOG = process.env.VORNTEXT_TEST_OPEN_LOG;

async function openLog() {
  return (await readFile(OPEN_LOG, "utf8")).split("\n").filter(Boolean);
}

// Answers the save dialog with `file`, as a user who pressed Enter on the proposed name.
async function chooseInSaveDialog(driver, file) {
  const answer = driver.executeAsyncScript(function (defaultPath, done) {
    const id = `paths.${Math.random().toString(36).slice(2)}`;
    document.addEventListener("vorntext:answer", function listener(event) {
      if (typeof event.detail !== "string" || !event.detail.startsWith(`1${id}:`)) return;
      document.removeEventListener("vorntext:answer", listener);
      done(JSON.parse(event.detail.slice(id.length + 2)));
    });
    const message = { cmd: "plugin:dialog|save", args: { options: { defaultPath } } };
    document.dispatchEvent(
      new CustomEvent("vorntext:invoke", {
        detail: `${id}:${JSON.stringify(message)}`,
        cancelable: true,
      }),
    );
  }, file);
  const dialog = await eventually(
    () => xdotool("search", "--onlyvisible", "--name", "^Save File$").catch(() => ""),
    15000,
    100,
  );
  assert.ok(dialog, "no save dialog");
  // Mapped is not yet ready for keys.
  await sleep(500);
  const id = dialog.split("\n").at(-1);
  await xdotool("windowfocus", "--sync", id);
  await xdotool("key", "--clearmodifiers", "Return");
  assert.equal(await answer, file);
}

describe("paths and targets from page code", { timeout: 240000 }, () => {
  let program;
  let driver;
  let work;
  let chosen;
  let elsewhere;

  before(async () => {
    work = await realpath(await mkdtemp(path.join(tmpdir(), "vorntext-paths-")));
    chosen = path.join(work, "chosen");
    elsewhere = path.join(work, "elsewhere");
    await mkdir(chosen);
    await mkdir(path.join(elsewhere, "inner"), { recursive: true });
    await symlink(path.join(elsewhere, "inner"), path.join(chosen, "link"));
    program = await startProgram();
    driver = program.driver;
    await driver.wait(
      () => driver.executeScript("return document.readyState === 'complete'"),
      10000,
    );
  });

  after(async () => {
    await program?.quit();
    if (work) await rm(work, { recursive: true, force: true });
  });

  test(
    "a write through a symbolic link on the way never lands beside the link's target",
    { timeout: 60000 },
    async () => {
      const file = path.join(chosen, "notes.txt");
      await chooseInSaveDialog(driver, file);
      const write = (header, body) =>
        invokeInPage(driver, "plugin:fs|write_text_file", {}, { headers: { path: header }, body });

      assert.deepEqual(await write(encodeURIComponent(file), "chosen"), { ok: true, value: null });
      assert.equal(await readFile(file, "utf8"), "chosen");

      // "link/.." is the chosen folder to the eye, and the link target's parent to the system.
      const climbing = `${chosen}/link/../notes.txt`;
      for (const header of [
        encodeURIComponent(climbing),
        `${encodeURIComponent(`${chosen}/link/`)}%2e%2e${encodeURIComponent("/notes.txt")}`,
        `${encodeURIComponent(`${chosen}/link/`)}%2E%2E%2Fnotes.txt`,
      ]) {
        const answer = await write(header, "from page code");
        assert.equal(answer.ok, false, header);
        assert.match(answer.error, /^Not allowed to write /);
        assert.equal(existsSync(path.join(elsewhere, "notes.txt")), false, header);
        assert.equal(await readFile(file, "utf8"), "chosen");
      }
      // A path that the system resolves to the chosen file is the chosen file.
      for (const [named, body] of [
        [`${chosen}/./link/../../chosen/notes.txt`, "through the link and back"],
        [`${chosen}//./notes.txt`, "again"],
      ]) {
        assert.deepEqual(await write(encodeURIComponent(named), body), { ok: true, value: null });
        assert.equal(await readFile(file, "utf8"), body);
      }
    },
  );

  test(
    "a path with a NUL or another control character is refused before it is judged",
    { timeout: 60000 },
    async () => {
      const file = path.join(chosen, "probe.txt");
      await chooseInSaveDialog(driver, file);
      await writeFile(path.join(elsewhere, "inner", "secret.txt"), "secret");

      const answers = await invokeManyInPage(driver, [
        ["plugin:fs|exists", { path: `/etc/hostname\u0000/../..${file}` }],
        ["plugin:fs|exists", { path: `${elsewhere}/inner/secret.txt\u0000/../../../..${file}` }],
        ["plugin:fs|exists", { path: `${file}\n` }],
        ["plugin:fs|read_dir", { path: `${elsewhere}\u0000/../chosen` }],
        ["plugin:fs|read_dir", { path: `${chosen}\u001b` }],
        [
          "plugin:fs|write_text_file",
          {},
          { headers: { path: encodeURIComponent(`${file}\u007f`) }, body: "x" },
        ],
        [
          "plugin:fs|write_text_file",
          {},
          {
            headers: {
              path: encodeURIComponent(`${elsewhere}/x.txt\u0000/../../chosen/probe.txt`),
            },
            body: "x",
          },
        ],
      ]);
      for (const answer of answers) {
        assert.equal(answer.ok, false, JSON.stringify(answer));
        assert.match(answer.error, /holds a control character \(U\+00(00|0A|1B|7F)\)/);
      }
      assert.equal(existsSync(path.join(elsewhere, "x.txt")), false);
      assert.equal(existsSync(file), false);

      // Without the control character the chosen file is asked about, and nothing else.
      assert.deepEqual(await invokeInPage(driver, "plugin:fs|exists", { path: file }), {
        ok: true,
        value: false,
      });
      const secret = await invokeInPage(driver, "plugin:fs|exists", {
        path: `${elsewhere}/inner/secret.txt`,
      });
      assert.equal(secret.ok, false);
    },
  );

  test(
    "the opener opens only what its scope admits, in the case the scope gives",
    { timeout: 30000 },
    async () => {
      const before_ = (await openLog()).length;
      const allowed = "https://vorntext.example/opener";
      assert.deepEqual(await invokeInPage(driver, "plugin:opener|open_url", { url: allowed }), {
        ok: true,
        value: null,
      });
      for (const url of [
        "HTTPS://x.example/",
        "Https://x.example/",
        "HTTP://x.example/",
        "MAILTO:a@vorntext.example",
        "ftp://x.example/",
        "file:///etc/passwd",
      ]) {
        const answer = await invokeInPage(driver, "plugin:opener|open_url", { url });
        assert.equal(answer.ok, false, url);
        assert.equal(
          answer.error,
          `Not allowed to open "${url}": it is outside the opener's scope`,
        );
      }
      // Whatever a refused URL might have started has had time to arrive.
      await sleep(1500);
      assert.deepEqual((await openLog()).slice(before_), [allowed]);
    },
  );

  test(
    "a mail link that names a file to attach never reaches the mail program",
    { timeout: 30000 },
    async () => {
      const before_ = (await openLog()).length;
      const attaching = [
        "mailto:a@vorntext.example?attach=/etc/passwd",
        "mailto:a@vorntext.example?subject=Hi&ATTACHMENT=%2Fetc%2Fpasswd",
        "mailto:a@vorntext.example?subject=Hi&Attachments=file:///etc/passwd",
        "mailto:a@vorntext.example?%61ttach=/etc/passwd",
        "mailto:a@vorntext.example?subject=Hi;attach=/etc/passwd",
        "mailto:a@vorntext.example?body=x&%20attach=/etc/passwd",
      ];
      const calls = attaching.flatMap((target) => [
        ["plugin:shell|open", { path: target }],
        ["plugin:opener|open_url", { url: target }],
      ]);
      const answers = await invokeManyInPage(driver, calls);
      answers.forEach((answer, index) => {
        assert.equal(answer.ok, false, JSON.stringify(calls[index]));
        assert.match(answer.error, /^Not allowed to open ".*": a mail link may not attach files$/);
      });

      // A mail link without attachments still opens, also when its text speaks of attaching.
      const plain = "mailto:a@vorntext.example?subject=Attached%20notes&body=see%20attachment";
      assert.deepEqual(await invokeInPage(driver, "plugin:shell|open", { path: plain }), {
        ok: true,
        value: null,
      });
      assert.deepEqual(await invokeInPage(driver, "plugin:opener|open_url", { url: plain }), {
        ok: true,
        value: null,
      });
      await eventually(async () => (await openLog()).length >= before_ + 2, 10000);
      await sleep(1500);
      assert.deepEqual((await openLog()).slice(before_), [plain, plain]);
    },
  );
});
