// What page code can make the host hand the desktop, met by the real program: huge dialog texts,
// floods of links to open, a save's download permit used past its save, keys that belong to other
// programs, and refusals whose text is not UTF-8. The page code is modelled by scripts run in the
// window, calling the bridge as the page does.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdtemp, readFile, readdir, realpath, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { invokeInPage, invokeManyInPage } from "./lib/bridge.mjs";
import { eventually, sleep, xdotool } from "./lib/desktop.mjs";
import { memoryKiB, startProgram } from "./lib/program.mjs";

const run = promisify(execFile);
const OPEN_LOG = process.env.VORNTEXT_TEST_OPEN_LOG;
const CONFIG_HOME = process.env.XDG_CONFIG_HOME;

const MIB = 1024 * 1024;

// Sends one call whose arguments are built in the page, so that megabytes need not cross
// WebDriver: a string {$repeat: [text, n]} becomes text n times, {$fill: [value, n]} a list of n
// copies of value.
function invokeBuilt(driver, cmd, args) {
  return driver.executeAsyncScript(
    function (command, template, done) {
      const build = (value) => {
        if (Array.isArray(value)) return value.map(build);
        if (value === null || typeof value !== "object") return value;
        if ("$repeat" in value) return value.$repeat[0].repeat(value.$repeat[1]);
        if ("$fill" in value) return new Array(value.$fill[1]).fill(build(value.$fill[0]));
        return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, build(v)]));
      };
      const id = `limits.${Math.random().toString(36).slice(2)}`;
      document.addEventListener("vorntext:answer", function listener(event) {
        const detail = event.detail;
        if (typeof detail !== "string" || detail.slice(1, detail.indexOf(":")) !== id) return;
        document.removeEventListener("vorntext:answer", listener);
        const text = detail.slice(detail.indexOf(":") + 1);
        done(
          detail[0] === "1"
            ? { ok: true, value: text === "" ? null : JSON.parse(text) }
            : { ok: false, error: text },
        );
      });
      const message = JSON.stringify({ cmd: command, args: build(template) });
      document.dispatchEvent(
        new CustomEvent("vorntext:invoke", { detail: `${id}:${message}`, cancelable: true }),
      );
    },
    cmd,
    args,
  );
}

// Sends `count` copies of one call at once, its arguments built in the page as by invokeBuilt,
// then one small call; gives every answer and how long the small call took to be answered.
function floodBuilt(driver, cmd, args, count) {
  return driver.executeAsyncScript(
    function (command, template, copies, done) {
      const build = (value) => {
        if (Array.isArray(value)) return value.map(build);
        if (value === null || typeof value !== "object") return value;
        if ("$repeat" in value) return value.$repeat[0].repeat(value.$repeat[1]);
        return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, build(v)]));
      };
      const send = (message) =>
        new Promise((resolve) => {
          const id = `flood.${Math.random().toString(36).slice(2)}`;
          document.addEventListener("vorntext:answer", function listener(event) {
            const detail = event.detail;
            if (typeof detail !== "string" || detail.slice(1, detail.indexOf(":")) !== id) return;
            document.removeEventListener("vorntext:answer", listener);
            const text = detail.slice(detail.indexOf(":") + 1);
            resolve(detail[0] === "1" ? { ok: true, value: text } : { ok: false, error: text });
          });
          const taken = !document.dispatchEvent(
            new CustomEvent("vorntext:invoke", { detail: `${id}:${message}`, cancelable: true }),
          );
          if (!taken) resolve({ taken: false });
        });
      const message = JSON.stringify({ cmd: command, args: build(template) });
      const answers = Array.from({ length: copies }, () => send(message));
      const started = performance.now();
      const probe = send(
        JSON.stringify({ cmd: "plugin:notification|is_permission_granted", args: {} }),
      );
      probe.then(async (small) => {
        const probeMs = performance.now() - started;
        done({ answers: await Promise.all(answers), small, probeMs });
      });
    },
    cmd,
    args,
    count,
  );
}

// The largest resident size the program has had since it started, in MiB.
const peakMemory = (pid) => memoryKiB(pid, "VmHWM") / 1024;

async function visibleWindows(title) {
  const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--name", title], {
    timeout: 5000,
  }).catch(() => ({ stdout: "" }));
  return stdout.split("\n").filter(Boolean);
}

// Answers the next save dialog after `typed` (when given) replaced the proposed name.
async function answerSaveDialog(typed) {
  const ids = await eventually(async () => {
    const found = await visibleWindows("^Save File$");
    return found.length > 0 ? found : null;
  }, 15000);
  assert.ok(ids, "no save dialog");
  await sleep(500); // mapped is not yet ready for keys
  const id = ids.at(-1);
  await xdotool("windowfocus", "--sync", id);
  if (typed !== undefined) {
    await xdotool("key", "--clearmodifiers", "ctrl+a");
    await xdotool("type", "--delay", "10", typed);
    await sleep(200);
    await xdotool("key", "Delete");
  }
  await xdotool("key", "--clearmodifiers", "Return");
}

// A save dialog answered by the user; resolves to the chosen path.
async function saveThroughDialog(driver, options, typed) {
  const [chosen] = await Promise.all([
    invokeInPage(driver, "plugin:dialog|save", { options }),
    answerSaveDialog(typed),
  ]);
  assert.equal(chosen.ok, true, JSON.stringify(chosen));
  return chosen.value;
}

// A download started by page code as the page's own fallback does, and how the host says it
// ended ("await_download", asked just before the download starts).
function scriptedDownload(driver, text, name) {
  return driver.executeAsyncScript(
    function (content, fileName, done) {
      const id = `limits.${Math.random().toString(36).slice(2)}`;
      document.addEventListener("vorntext:answer", function listener(event) {
        const detail = event.detail;
        if (typeof detail !== "string" || detail.slice(1, detail.indexOf(":")) !== id) return;
        document.removeEventListener("vorntext:answer", listener);
        const answer = detail.slice(detail.indexOf(":") + 1);
        done(
          detail[0] === "1"
            ? { ok: true, value: answer === "" ? null : JSON.parse(answer) }
            : { ok: false, error: answer },
        );
      });
      const message = JSON.stringify({ cmd: "await_download", args: {} });
      document.dispatchEvent(
        new CustomEvent("vorntext:invoke", { detail: `${id}:${message}`, cancelable: true }),
      );
      const url = URL.createObjectURL(new Blob([content], { type: "text/plain" }));
      const link = document.createElement("a");
      link.href = url;
      link.download = fileName;
      document.body.appendChild(link);
      link.click();
      link.remove();
      URL.revokeObjectURL(url);
    },
    text,
    name,
  );
}

describe("what page code hands the desktop", { timeout: 480000 }, () => {
  let program;
  let driver;
  let work;
  let downloads;

  before(async () => {
    work = await realpath(await mkdtemp(path.join(tmpdir(), "vorntext-limits-")));
    downloads = path.join(work, "Fetched");
    await writeFile(path.join(CONFIG_HOME, "user-dirs.dirs"), `XDG_DOWNLOAD_DIR="${downloads}"\n`);
    program = await startProgram();
    driver = program.driver;
    await driver.wait(
      () => driver.executeScript("return document.readyState === 'complete'"),
      10000,
    );
    // Megabytes of arguments are built and sent by the page itself, which takes it a while.
    await driver.manage().setTimeouts({ script: 60000 });
  });

  after(async () => {
    await program?.quit();
    await rm(path.join(CONFIG_HOME, "user-dirs.dirs"), { force: true });
    if (work) await rm(work, { recursive: true, force: true });
  });

  test(
    "dialog titles, messages and filter lists past their bounds are refused, and the host answers on",
    { timeout: 240000 },
    async (t) => {
      const title = "The dialog's title is too long: at most 256 characters";
      const cases = [
        ["plugin:dialog|message", { message: "hi", title: { $repeat: ["T", 8 * MIB] } }, title],
        ["plugin:dialog|save", { options: { title: { $repeat: ["T", 8 * MIB] } } }, title],
        ["plugin:dialog|open", { options: { title: { $repeat: ["\u00e9", 257] } } }, title],
        [
          "plugin:dialog|message",
          { message: { $repeat: ["m", MIB] } },
          "The dialog's message is too long: at most 4096 characters",
        ],
        [
          "plugin:dialog|message",
          { message: { $repeat: ["m ", 4 * MIB] }, kind: "warning", buttons: "OkCancel" },
          "The dialog's message is too long: at most 4096 characters",
        ],
        [
          "plugin:dialog|save",
          { options: { defaultPath: { $repeat: ["d", 8 * MIB] } } },
          "The dialog's default path is too long: at most 4096 characters",
        ],
        [
          "plugin:dialog|save",
          { options: { filters: [{ name: "Many", extensions: { $fill: ["txt", 200000] } }] } },
          "The dialog's file filters name too many extensions: at most 256 in all",
        ],
        [
          "plugin:dialog|open",
          { options: { filters: { $fill: [{ name: "One", extensions: ["txt"] }, 33] } } },
          "The dialog has too many file filters: at most 32",
        ],
        [
          "plugin:dialog|save",
          { options: { filters: [{ name: { $repeat: ["N", 257] }, extensions: ["txt"] }] } },
          "A file filter's name is too long: at most 256 characters",
        ],
        [
          "plugin:dialog|save",
          { options: { filters: [{ name: "Long", extensions: [{ $repeat: ["x", 65] }] }] } },
          "A file filter's extension is too long: at most 64 characters",
        ],
      ];
      for (const [cmd, args, error] of cases) {
        const started = Date.now();
        assert.deepEqual(await invokeBuilt(driver, cmd, args), { ok: false, error }, cmd);
        t.diagnostic(`${cmd} ${error}: ${Date.now() - started} ms`);
        // Nothing was shown, and the next call is answered.
        assert.deepEqual(await invokeInPage(driver, "plugin:notification|is_permission_granted"), {
          ok: true,
          value: true,
        });
      }
      assert.equal(process.kill(program.pid, 0), true, "the program is still running");

      // At the bounds the dialog shows, with all of its title.
      const answer = invokeBuilt(driver, "plugin:dialog|message", {
        message: { $repeat: ["\u{1F4C4}", 4096] },
        title: { $repeat: ["W", 256] },
      });
      const shown = await eventually(async () => {
        const found = await visibleWindows(`^W{256}$`);
        return found.length > 0 ? found : null;
      }, 15000);
      assert.ok(shown, "no message dialog with the whole title");
      await sleep(500);
      await xdotool("windowfocus", "--sync", shown.at(-1));
      await xdotool("key", "--clearmodifiers", "Return");
      assert.deepEqual(await answer, { ok: true, value: true });
    },
  );

  test(
    "many large messages at once: the page refuses what is too large or too much, the host answers on",
    { timeout: 240000 },
    async (t) => {
      const tooLarge = "The message is too large for the VornText host: at most 16 MiB";
      const tooMuch =
        "Too much is on its way to the VornText host: at most 32 MiB at once; try again once earlier calls are answered";
      const granted = { ok: true, value: "true" };
      const before_ = peakMemory(program.pid);

      // Each over the size limit by itself: none reaches the host.
      const large = await floodBuilt(
        driver,
        "plugin:fs|exists",
        { path: { $repeat: ["p", 20 * MIB] } },
        40,
      );
      t.diagnostic(`40 x 20 MiB: the small call answered after ${Math.round(large.probeMs)} ms`);
      for (const answer of large.answers) assert.deepEqual(answer, { ok: false, error: tooLarge });
      assert.deepEqual(large.small, granted);
      assert.ok(large.probeMs < 2000, `the small call waited ${large.probeMs} ms`);

      // Within the size limit each, but no more than 32 MiB on their way at once: five reach the
      // host, the rest are refused in the page.
      const many = await floodBuilt(
        driver,
        "plugin:fs|exists",
        { path: { $repeat: ["p", 6 * MIB] } },
        40,
      );
      t.diagnostic(`40 x 6 MiB: the small call answered after ${Math.round(many.probeMs)} ms`);
      const refused = many.answers.filter((answer) => answer.error === tooMuch);
      const handled = many.answers.filter((answer) => answer.error !== tooMuch);
      assert.equal(handled.length, 5, JSON.stringify(handled.map((answer) => answer.error)));
      assert.equal(refused.length, 35);
      for (const answer of handled) assert.notEqual(answer.error, tooLarge);
      assert.deepEqual(many.small, granted);
      assert.ok(many.probeMs < 10000, `the small call waited ${many.probeMs} ms`);

      const after_ = peakMemory(program.pid);
      t.diagnostic(`host peak ${Math.round(before_)} MiB before, ${Math.round(after_)} MiB after`);
      assert.ok(after_ - before_ < 500, `the host's peak grew from ${before_} to ${after_} MiB`);

      // Once answered, their bytes are free again: the next calls go through.
      const next = await floodBuilt(driver, "plugin:fs|exists", { path: "/" }, 8);
      assert.equal(next.answers.filter((answer) => answer.error === tooMuch).length, 0);
    },
  );

  test(
    "a flood of links to open starts the default handler a few times, then at a pace",
    { timeout: 60000 },
    async () => {
      const opened = async () => (await readFile(OPEN_LOG, "utf8")).split("\n").filter(Boolean);
      const before_ = (await opened()).length;
      const links = Array.from({ length: 300 }, (_, i) => `https://flood.vorntext.example/${i}`);
      const started = Date.now();
      const answers = await invokeManyInPage(
        driver,
        links.map((link) => ["plugin:shell|open", { path: link }]),
      );
      const seconds = (Date.now() - started) / 1000;
      // The first five at once, then one a second, the latest among them; those they replaced
      // are told so.
      const opened_ = answers.flatMap((answer, i) => (answer.ok ? [i] : []));
      for (const i of [0, 1, 2, 3, 4, 299]) assert.ok(opened_.includes(i), `${i} was not opened`);
      assert.ok(opened_.length <= 5 + Math.ceil(seconds) + 1, `${opened_.length} opened`);
      for (const answer of answers) {
        assert.ok(
          answer.ok
            ? answer.value === null
            : answer.error === "Nothing was opened: a newer request to open took its place",
          JSON.stringify(answer),
        );
      }
      // Whatever a refused call might have started has had time to arrive.
      await sleep(1500);
      assert.deepEqual((await opened()).slice(before_).sort(), opened_.map((i) => links[i]).sort());
    },
  );

  test(
    "a save's download permit is spent by its write, and a download takes the name the user confirmed",
    { timeout: 120000 },
    async () => {
      // A save the user answered and the page wrote: no download follows it.
      const chosen = await saveThroughDialog(driver, {
        defaultPath: `${work}\\VornText_title.txt`,
      });
      assert.equal(chosen, path.join(work, "VornText_title.txt"));
      assert.deepEqual(
        await invokeInPage(
          driver,
          "plugin:fs|write_text_file",
          {},
          { headers: { path: encodeURIComponent(chosen) }, body: "written" },
        ),
        { ok: true, value: null },
      );
      assert.deepEqual(await scriptedDownload(driver, "scripted", "VornText_title.txt"), {
        ok: false,
        error: "no save of the user asked for it",
      });
      assert.equal(existsSync(downloads), false, "nothing went to the download folder");

      // A save that proposed no name: the download permit is for the name the user typed only.
      const typed = await saveThroughDialog(driver, {}, path.join(work, "confirmed.txt"));
      assert.equal(typed, path.join(work, "confirmed.txt"));
      assert.deepEqual(await scriptedDownload(driver, "any", "anything.exe"), {
        ok: false,
        error: "no save of the user asked for it",
      });
      assert.equal(existsSync(downloads), false);

      // The page's fallback downloads under the name it proposed: it is saved under the name
      // the user confirmed.
      await saveThroughDialog(
        driver,
        { defaultPath: "VornText_snake.txt" },
        path.join(work, "mine.txt"),
      );
      assert.deepEqual(await scriptedDownload(driver, "fallback", "VornText_snake.txt"), {
        ok: true,
        value: path.join(downloads, "VornText", "mine.txt"),
      });
      assert.deepEqual(await readdir(path.join(downloads, "VornText")), ["mine.txt"]);
      assert.equal(
        await readFile(path.join(downloads, "VornText", "mine.txt"), "utf8"),
        "fallback",
      );
    },
  );

  test(
    "a refusal whose text holds bytes that are not UTF-8 is still a refusal",
    { timeout: 30000 },
    async () => {
      const cases = [
        ["%2Ftmp%2F%FF", '"/tmp/\ufffd"'],
        ["%2Ftmp%2F%C0%80", '"/tmp/\ufffd\ufffd"'],
        ["%2Ftmp%2Fa%E2%80", '"/tmp/a\ufffd\ufffd"'],
      ];
      for (const [header, shown] of cases) {
        assert.deepEqual(
          await invokeInPage(
            driver,
            "plugin:fs|write_text_file",
            {},
            { headers: { path: header }, body: "x" },
          ),
          {
            ok: false,
            error: `Not allowed to write ${shown}: only a file chosen in the save dialog is written`,
          },
          header,
        );
      }
    },
  );
});
