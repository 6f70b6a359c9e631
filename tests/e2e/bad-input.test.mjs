// The host against odd and hostile input met as a user or another program would bring it: huge and
// odd clipboards, floods of requests from page code, files that are not files, a runtime folder that
// cannot be written, desktop services that are missing.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { isAlive, startProgram } from "./lib/program.mjs";
import { eventually } from "./lib/desktop.mjs";

const NOTIFY_LOG = process.env.VORNTEXT_TEST_NOTIFY_LOG;

const notifications = () =>
  readFileSync(NOTIFY_LOG, "utf8")
    .split("\n")
    .filter(Boolean)
    .map((line) => JSON.parse(line));

// Calls the bridge from the page with arguments that the page builds itself (`build` is the source
// of a function giving [command, args] pairs), so that nothing large crosses WebDriver. Resolves
// to the answers in order: {ok, value} or {ok, error}.
function invokeBuilt(driver, build) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const calls = (${build})();
     const answers = new Array(calls.length);
     let open = calls.length;
     calls.forEach(([cmd, args], index) => {
       const id = "bad-input." + index + "." + Math.random().toString(36).slice(2);
       const listener = (event) => {
         const detail = event.detail;
         if (typeof detail !== "string") return;
         const colon = detail.indexOf(":");
         if (detail.slice(1, colon) !== id) return;
         document.removeEventListener("vorntext:answer", listener);
         const text = detail.slice(colon + 1);
         answers[index] = detail[0] === "1"
           ? { ok: true, value: text === "" ? null : JSON.parse(text) }
           : { ok: false, error: text };
         if (--open === 0) done(answers);
       };
       document.addEventListener("vorntext:answer", listener);
       document.dispatchEvent(new CustomEvent("vorntext:invoke", {
         detail: id + ":" + JSON.stringify({ cmd, args }),
         cancelable: true,
       }));
     });`,
  );
}

test(
  "a notification too large for the bus is shown cut, and the program lives on",
  { timeout: 120000 },
  async (t) => {
    const program = await startProgram();
    t.after(program.quit);
    const { driver, pid } = program;
    const before = notifications().length;
    // More than the session bus carries in one message.
    const [answer] = await invokeBuilt(
      driver,
      `() => [["plugin:notification|notify", { options: {
         title: "T".repeat(300),
         body: "Command recognized: " + "x".repeat(48 * 1024 * 1024) + ". Processing natively!",
       } }]]`,
    );
    assert.deepEqual(answer, { ok: true, value: null });
    const [shown] = await eventually(() => notifications().slice(before), 10000);
    assert.equal(shown.title, `${"T".repeat(249)}\u2026`);
    assert.equal(shown.body, `Command recognized: ${"x".repeat(2000 - 21)}\u2026`);
    assert.ok(isAlive(pid), "the program ended");
    const [after] = await invokeBuilt(
      driver,
      `() => [["plugin:notification|notify", { options: { title: "still here", body: "" } }]]`,
    );
    assert.deepEqual(after, { ok: true, value: null });
  },
);

test(
  "a flood of notifications shows its first few and its latest",
  { timeout: 60000 },
  async (t) => {
    const program = await startProgram();
    t.after(program.quit);
    const { driver } = program;
    const before = notifications().length;
    const answers = await invokeBuilt(
      driver,
      `() => Array.from({ length: 3000 }, (_, i) =>
         ["plugin:notification|notify", { options: { title: "flood", body: "n" + i } }])`,
    );
    const shown = answers.filter((answer) => answer.ok).length;
    assert.ok(shown >= 5 && shown <= 10, `${shown} of 3000 shown`);
    assert.deepEqual(answers.at(-1), { ok: true, value: null });
    for (const answer of answers.filter((one) => !one.ok)) {
      assert.equal(answer.error, "The notification was not shown: a newer one took its place");
    }
    const bodies = notifications()
      .slice(before)
      .filter((record) => record.title === "flood")
      .map((record) => record.body);
    assert.deepEqual(bodies.slice(0, 5), ["n0", "n1", "n2", "n3", "n4"]);
    assert.equal(bodies.at(-1), "n2999");
    assert.equal(bodies.length, shown);
  },
);
