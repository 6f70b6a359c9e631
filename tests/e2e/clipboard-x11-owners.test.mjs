// The X11 clipboard as other X programs hand it over: the desktop's own tools copying one text
// after another, and owners that misbehave: an endless text in one-byte pieces (also from an
// owner that takes the clipboard again every 100 ms), a text in a form that is no text, and a
// text of which a piece goes missing on the way. The program reads what is whole, says what is
// not, and its main loop keeps answering the page throughout.
import { execFile } from "node:child_process";
import { readFileSync } from "node:fs";
import { promisify } from "node:util";
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { isAlive, startProgram } from "./lib/program.mjs";
import { By, until } from "selenium-webdriver";
import { invokeInPage } from "./lib/bridge.mjs";
import { INPUT } from "./lib/workspace.mjs";
import { ownClipboard, sleep, startClipboardOwner, startXClipboardOwner } from "./lib/desktop.mjs";

const run = promisify(execFile);
const NO_TEXT = "The clipboard holds no text";
const INCOMPLETE = "The clipboard's text arrived incomplete";
const TOO_LARGE = "Text too large: VornText works on texts up to 512 KB.";

// The longest time, in ms, the host took to answer the page over `ms`: the page calls a command
// that does no work, one call after the other, and times each; a call still unanswered at the end
// counts with the time it has waited so far.
async function longestAnswer(driver, ms) {
  await driver.executeScript(function (span) {
    const probe = { longest: 0, since: null, calls: 0 };
    window.__vorntextProbe = probe;
    const once = () =>
      new Promise((resolve) => {
        const id = `probe.${Math.random().toString(36).slice(2)}`;
        const listener = (event) => {
          if (typeof event.detail !== "string" || !event.detail.startsWith(`1${id}:`)) return;
          document.removeEventListener("vorntext:answer", listener);
          resolve();
        };
        document.addEventListener("vorntext:answer", listener);
        const message = { cmd: "plugin:notification|is_permission_granted", args: {} };
        document.dispatchEvent(
          new CustomEvent("vorntext:invoke", {
            detail: `${id}:${JSON.stringify(message)}`,
            cancelable: true,
          }),
        );
      });
    const end = performance.now() + span;
    (async () => {
      while (performance.now() < end) {
        probe.since = performance.now();
        await once();
        probe.longest = Math.max(probe.longest, performance.now() - probe.since);
        probe.since = null;
        probe.calls += 1;
      }
    })();
  }, ms);
  await sleep(ms);
  const probe = await driver.executeScript(function () {
    const found = window.__vorntextProbe;
    const waiting = found.since === null ? 0 : performance.now() - found.since;
    return { longest: Math.max(found.longest, waiting), calls: found.calls };
  });
  assert.ok(probe.calls > 0, "the page's calls were never answered");
  return Math.round(probe.longest);
}

describe("the X11 clipboard as other programs hand it over", () => {
  let program;
  // Past the onboarding: the page's watch for commands on the clipboard reads it every second,
  // as it does for a user.
  before(async () => {
    program = await startProgram();
    const { driver } = program;
    await driver.wait(until.elementLocated(By.css(INPUT)), 10000);
    await driver.executeScript("localStorage.setItem('vorntext_onboarded', 'true')");
    await driver.navigate().refresh();
    await driver.wait(until.elementLocated(By.css(INPUT)), 10000);
  });
  after(() => program?.quit());
  const read = () => invokeInPage(program.driver, "plugin:clipboard-manager|read_text");

  test(
    "50 copies in a row with xclip and xsel: each is read whole, and its owner still hands it to the next program",
    { timeout: 240000 },
    async (t) => {
      const readBack = async (reader) =>
        (await run(...reader, { maxBuffer: 1 << 26 }).catch(() => ({}))).stdout;
      const tools = {
        xclip: {
          owner: ["xclip", ["-quiet", "-selection", "clipboard", "-i"]],
          reader: ["xsel", ["-b", "-o"]],
          holds: async (text) => (await readBack(tools.xclip.reader)) === text,
        },
        // xsel hands a text of over 4000 bytes over in pieces and, after the last one, sends the
        // reader word that the transfer is done; a reader that has left by then (xclip leaves as
        // soon as it has the last piece) makes xsel end on the error, and the clipboard is empty.
        // So here xsel is asked only for its list of forms, which is small: it takes the
        // clipboard only once it has read all of its input, and its list has MULTIPLE, the list
        // of the xclip before it not. The text itself is checked by the reads below.
        xsel: {
          owner: ["xsel", ["-b", "-i", "--nodetach"]],
          reader: ["xclip", ["-o", "-selection", "clipboard"]],
          holds: async () =>
            ((await readBack(["xclip", ["-o", "-selection", "clipboard", "-t", "TARGETS"]])) ?? "")
              .split("\n")
              .includes("MULTIPLE"),
        },
      };
      for (let copy = 0; copy < 50; copy += 1) {
        const tool = copy % 2 === 0 ? "xclip" : "xsel";
        // Now and then a text over the program's limit, which it stops reading part way.
        const text =
          copy % 10 === 9
            ? `copy ${copy} ${"w".repeat(600 * 1024)}`
            : `copy ${copy}: ${"ü".repeat(copy * 1000)} ✓`;
        const [command, args] = tools[tool].owner;
        const owner = await startClipboardOwner({
          command,
          args,
          data: Buffer.from(text),
          holds: () => tools[tool].holds(text),
        }).catch((error) => {
          throw new Error(`copy ${copy} with ${tool}: ${error.message}`);
        });
        t.after(owner.stop);
        const expected =
          Buffer.byteLength(text) > 524288
            ? { ok: false, error: TOO_LARGE }
            : { ok: true, value: text };
        assert.deepEqual(await read(), expected, `copy ${copy} with ${tool}`);
        assert.ok(isAlive(owner.pid), `the ${tool} of copy ${copy} ended`);
        const { stdout } = await run(...tools[tool].reader, { maxBuffer: 1 << 26 });
        assert.equal(stdout, text, `copy ${copy} with ${tool}, read back by another program`);
        await owner.stop();
      }
    },
  );

  test("an owner that answers with 32-bit items has no text", { timeout: 30000 }, async (t) => {
    const owner = await startXClipboardOwner("format32");
    t.after(owner.stop);
    assert.deepEqual(await read(), { ok: false, error: NO_TEXT });
  });

  test(
    "a text of which a piece went missing on the way is an error, not a shorter text, and is not kept",
    { timeout: 30000 },
    async (t) => {
      const owner = await startXClipboardOwner("cut");
      t.after(owner.stop);
      assert.deepEqual(await read(), { ok: false, error: INCOMPLETE });
      assert.deepEqual(await read(), { ok: false, error: INCOMPLETE });
      await owner.stop();
      const next = await ownClipboard("after the cut one");
      t.after(next.stop);
      assert.deepEqual(await read(), { ok: true, value: "after the cut one" });
    },
  );

  // Before, every read given up in the middle of such a text went on taking its pieces for half
  // a minute, each with a round trip to the X server, all of them at once and without letting the
  // main loop go: the page waited up to 24 s for an answer.
  for (const mode of ["trickle", "trickle-retake"]) {
    test(
      `the page is answered at once while an owner hands over an endless text in one-byte pieces (${mode})`,
      { timeout: 90000 },
      async (t) => {
        const owner = await startXClipboardOwner(mode);
        t.after(owner.stop);
        const cpu = (pid) =>
          readFileSync(`/proc/${pid}/stat`, "utf8")
            .split(") ")[1]
            .split(" ")
            .slice(11, 13)
            .reduce((a, b) => a + Number(b), 0);
        const before = [cpu(program.pid), cpu(owner.pid)];
        const longest = await longestAnswer(program.driver, 20000);
        t.diagnostic(
          `longest answer under ${mode}: ${longest} ms; cpu ticks program ${cpu(program.pid) - before[0]} owner ${cpu(owner.pid) - before[1]}`,
        );
        assert.ok(longest < 2000, `the page waited ${longest} ms for an answer`);
        const answer = await read();
        assert.equal(answer.ok, false, JSON.stringify(answer).slice(0, 200));
        await owner.stop();
        const next = await ownClipboard(`after the ${mode} one`);
        t.after(next.stop);
        assert.deepEqual(await read(), { ok: true, value: `after the ${mode} one` });
        assert.ok(isAlive(program.pid));
      },
    );
  }
});
