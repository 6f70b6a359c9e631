// The API key in the real credential store, through the real page's bridge: each test runs the
// program against a keyring of its own that it can stop, restart and lock.
import { test } from "node:test";
import assert from "node:assert/strict";
import { startProgram } from "./lib/program.mjs";
import { invokeInPage, invokeManyInPage } from "./lib/bridge.mjs";
import { startKeyring } from "./lib/keyring.mjs";

const NO_ENTRY = "No matching entry found in secure storage";
const TOO_LONG =
  "Attribute 'password encoded as UTF-16' is longer than platform limit of 2560 chars";
const ATTRIBUTES = ["service", "com.derodiv.vorntext", "user", "api_key"];

async function withProgram(t) {
  const keyring = await startKeyring();
  t.after(() => keyring.close());
  const program = await startProgram({ env: keyring.env });
  t.after(program.quit);
  const call = (cmd, args) => invokeInPage(program.driver, cmd, args);
  const callAll = (calls) => invokeManyInPage(program.driver, calls);
  return { keyring, call, callAll };
}

async function storedItems(keyring) {
  const found = await keyring.secretTool(["search", "--all", ...ATTRIBUTES]);
  return found.stdout.split("\n").filter((line) => line.startsWith("[/"));
}

test(
  "keys round-trip exactly, the limit holds and one item is kept",
  { timeout: 90000 },
  async (t) => {
    const { keyring, call } = await withProgram(t);

    assert.deepEqual(await call("get_secure_key"), { ok: false, error: NO_ENTRY });

    const units1280 = "k".repeat(1278) + "\u{1F511}";
    const keys = ["", "  sk-\u00e9\u65e5\u{1F600}\u{10FFFF} \t\n", units1280];
    for (const key of keys) {
      assert.deepEqual(await call("save_secure_key", { key }), { ok: true, value: null });
      assert.deepEqual(await call("get_secure_key"), { ok: true, value: key });
      const lookup = await keyring.secretTool(["lookup", ...ATTRIBUTES]);
      assert.equal(lookup.code, 0);
      assert.equal(lookup.stdout, key);
    }
    assert.equal(units1280.length, 1280);
    assert.deepEqual(await storedItems(keyring), [(await storedItems(keyring))[0]]);

    assert.deepEqual(await call("save_secure_key", { key: "x" + units1280 }), {
      ok: false,
      error: TOO_LONG,
    });
    assert.deepEqual(await call("get_secure_key"), { ok: true, value: units1280 });

    // What another client stored under the same service and user is the same entry.
    await keyring.secretTool(["store", "--label=elsewhere", ...ATTRIBUTES], "from-elsewhere");
    assert.deepEqual(await call("get_secure_key"), { ok: true, value: "from-elsewhere" });
  },
);

test("saves run in the order they were sent", { timeout: 90000 }, async (t) => {
  const { keyring, call, callAll } = await withProgram(t);
  const answers = await callAll(
    ["first", "second", "third"].map((key) => ["save_secure_key", { key }]),
  );
  assert.deepEqual(answers, Array(3).fill({ ok: true, value: null }));
  assert.deepEqual(await call("get_secure_key"), { ok: true, value: "third" });
  assert.equal((await storedItems(keyring)).length, 1);
});

test(
  "a stopped keyring answers the unreachable text and loses nothing",
  { timeout: 90000 },
  async (t) => {
    const { keyring, call } = await withProgram(t);
    assert.deepEqual(await call("save_secure_key", { key: "kept" }), { ok: true, value: null });

    await keyring.stop();
    for (const [cmd, args] of [
      ["get_secure_key", {}],
      ["save_secure_key", { key: "lost" }],
    ]) {
      const answer = await call(cmd, args);
      assert.equal(answer.ok, false);
      assert.match(answer.error, /^Couldn't access platform secure storage: \S/);
    }

    await keyring.start();
    assert.deepEqual(await call("get_secure_key"), { ok: true, value: "kept" });
  },
);

test("a locked keyring does not look like an empty one", { timeout: 90000 }, async (t) => {
  const { keyring, call } = await withProgram(t);
  assert.deepEqual(await call("save_secure_key", { key: "behind-the-lock" }), {
    ok: true,
    value: null,
  });
  await keyring.lock();

  const read = await call("get_secure_key");
  assert.equal(read.ok, false);
  assert.notEqual(read.error, NO_ENTRY);
  assert.match(read.error, /^Platform secure storage failure: .*locked/);
  const saved = await call("save_secure_key", { key: "other" });
  assert.equal(saved.ok, false);
  assert.match(saved.error, /^Platform secure storage failure: .*locked/);
});
