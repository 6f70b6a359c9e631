import assert from "node:assert/strict";
import { test } from "node:test";
import { openPage } from "./lib/harness.mjs";

test("the built page starts in a real browser without errors", { timeout: 60_000 }, async () => {
  const app = await openPage();
  try {
    await app.page.waitForFunction(() => document.getElementById("root")?.childElementCount > 0);
    assert.equal(await app.page.getAttribute("html", "lang"), "en");
    assert.deepEqual(app.consoleErrors(), []);
  } finally {
    await app.close();
  }
});

test(
  "a host call reaches the fake host and its error text rejects the call",
  { timeout: 60_000 },
  async () => {
    const app = await openPage({
      hostHandlers: {
        echo: (args) => ({ got: args.text }),
        fails: () => {
          throw "Command fails not allowed by ACL";
        },
      },
    });
    try {
      const result = await app.page.evaluate(async () => {
        const post = (message) => window.webkit.messageHandlers.vorntext.postMessage(message);
        const ok = JSON.parse(await post(JSON.stringify({ cmd: "echo", args: { text: "ä😀" } })));
        const refused = await post(JSON.stringify({ cmd: "fails", args: {} })).catch(
          (e) => e.message,
        );
        return { ok, refused };
      });
      assert.deepEqual(result, { ok: { got: "ä😀" }, refused: "Command fails not allowed by ACL" });
      // The page's own start-up calls (the key restore, ...) come through the same bridge.
      assert.deepEqual(
        app
          .hostCalls()
          .map((call) => call.cmd)
          .filter((cmd) => cmd === "echo" || cmd === "fails"),
        ["echo", "fails"],
      );
    } finally {
      await app.close();
    }
  },
);
