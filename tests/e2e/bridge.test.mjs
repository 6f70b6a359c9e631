// The command bridge of the real program as the page meets it: names, refusals, argument errors,
// and no command for anything but the top page of the program's own origin.
import { test } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { PAGE_URL, startProgram } from "./lib/program.mjs";
import { invokeInPage } from "./lib/bridge.mjs";

test(
  "commands are found by exact name, judged, and their arguments checked",
  { timeout: 60000 },
  async (t) => {
    const program = await startProgram();
    t.after(program.quit);
    const call = (cmd, args) => invokeInPage(program.driver, cmd, args);

    const cases = [
      ["Get_secure_key", {}, "Command Get_secure_key not found"],
      ["no_such_command", {}, "Command no_such_command not found"],
      ["plugin:fs|remove", { path: "/tmp" }, "Command plugin:fs|remove not allowed by ACL"],
      ["plugin:nothing|here", {}, "Command plugin:nothing|here not allowed by ACL"],
      ["save_secure_key", {}, "Command save_secure_key needs the argument 'key' (a string)"],
      [
        "save_secure_key",
        { key: 5 },
        "Command save_secure_key: argument 'key' must be a string, not a number",
      ],
    ];
    for (const [cmd, args, error] of cases) {
      assert.deepEqual(await call(cmd, args), { ok: false, error }, cmd);
    }

    const malformed = await program.driver.executeAsyncScript(function (done) {
      const id = "e2e.bad";
      document.addEventListener("vorntext:answer", (event) => {
        if (event.detail.startsWith("0" + id + ":")) done(event.detail.slice(id.length + 2));
      });
      document.dispatchEvent(
        new CustomEvent("vorntext:invoke", { detail: id + ":{not json", cancelable: true }),
      );
    });
    assert.equal(malformed, "Invalid command message: not JSON");
  },
);

test("no page but the program's own top page gets a command", { timeout: 60000 }, async (t) => {
  let requests = 0;
  const server = createServer((request, response) => {
    requests += 1;
    response.end("<script>parent.postMessage('loaded', '*')</script>");
  });
  await new Promise((ready) => server.listen(0, "127.0.0.1", ready));
  t.after(() => {
    // The web view may open a connection ahead of a navigation it then refuses.
    server.closeAllConnections();
    return new Promise((done) => server.close(done));
  });
  const foreign = `http://127.0.0.1:${server.address().port}/`;

  const program = await startProgram({ pageLoadMs: 3000 });
  t.after(program.quit);
  const { driver } = program;

  // The handler itself is out of the page's reach: only the relay of the top frame holds it.
  assert.equal(
    await driver.executeScript("return typeof window.webkit?.messageHandlers?.vorntext"),
    "undefined",
  );

  // A frame of the page, even one of its own origin, finds no host.
  const fromFrame = await driver.executeScript(`
    const frame = document.createElement("iframe");
    document.body.appendChild(frame);
    const inner = frame.contentWindow;
    const event = new inner.CustomEvent("vorntext:invoke", {
      detail: "frame.1:" + JSON.stringify({ cmd: "get_secure_key", args: {} }), cancelable: true });
    const taken = !inner.document.dispatchEvent(event);
    const handler = typeof inner.webkit?.messageHandlers?.vorntext;
    frame.remove();
    return { taken, handler };`);
  assert.deepEqual(fromFrame, { taken: false, handler: "undefined" });

  // Frames and navigations to another origin never load.
  await driver.executeScript(
    `
    const frame = document.createElement("iframe");
    frame.src = arguments[0];
    document.body.appendChild(frame);
    window.open(arguments[0]);`,
    foreign,
  );
  await driver.get(foreign).catch(() => undefined);
  await driver.executeScript("location.href = arguments[0]", foreign);
  await new Promise((settle) => setTimeout(settle, 1500));
  assert.equal(requests, 0, "a page of another origin was loaded");
  assert.equal(await driver.getCurrentUrl(), PAGE_URL);

  // The program's own page still reaches the host.
  const answer = await invokeInPage(driver, "Get_secure_key");
  assert.deepEqual(answer, { ok: false, error: "Command Get_secure_key not found" });
});
