// Resources the host holds outside its own process: what a command opens in the credential store
// is given back when the command is done.
import { test } from "node:test";
import assert from "node:assert/strict";
import { startProgram } from "./lib/program.mjs";
import { invokeInPage } from "./lib/bridge.mjs";
import { startKeyring } from "./lib/keyring.mjs";
import { eventually } from "./lib/desktop.mjs";
import { execFile } from "node:child_process";
import { promisify } from "node:util";

const run = promisify(execFile);

// The sessions the keyring keeps open for its clients, one object each under this path.
async function openSessions(keyring) {
  const { stdout } = await run(
    "gdbus",
    [
      "introspect",
      "--session",
      "--dest",
      "org.freedesktop.secrets",
      "--object-path",
      "/org/freedesktop/secrets/session",
    ],
    { env: keyring.env, timeout: 15000 },
  );
  return stdout.split("\n").filter((line) => /^\s+node /.test(line)).length;
}

test(
  "reading and saving the key leave no session open in the keyring",
  { timeout: 90000 },
  async (t) => {
    const keyring = await startKeyring();
    t.after(() => keyring.close());
    const program = await startProgram({ env: keyring.env });
    t.after(program.quit);
    const call = (cmd, args) => invokeInPage(program.driver, cmd, args);

    assert.equal((await call("get_secure_key")).ok, false);
    for (let i = 0; i < 5; i += 1) {
      assert.deepEqual(await call("save_secure_key", { key: `key-${i}` }), {
        ok: true,
        value: null,
      });
      assert.deepEqual(await call("get_secure_key"), { ok: true, value: `key-${i}` });
    }
    assert.ok(
      await eventually(async () => (await openSessions(keyring)) === 0),
      `${await openSessions(keyring)} sessions are still open`,
    );
  },
);
