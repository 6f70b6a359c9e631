// A Secret Service of a test's own: a private session bus (no service activation) with a
// gnome-keyring whose keyring files live in a temporary folder, so that a test may stop, restart
// and lock it without touching the desktop session's. Every process is ended by its PID.
import { spawn, execFile } from "node:child_process";
import { mkdtemp, mkdir, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { endProcess } from "./program.mjs";

const PASSWORD = "vorntext-test-keyring";

function run(file, args, env, input) {
  return new Promise((resolve) => {
    const child = execFile(file, args, { env, timeout: 15000 }, (error, stdout, stderr) =>
      resolve({ code: error ? (error.code ?? 1) : 0, stdout, stderr }),
    );
    if (input !== undefined) child.stdin.end(input);
  });
}

export async function startKeyring() {
  const dir = await mkdtemp(path.join(tmpdir(), "vorntext-keyring-"));
  const run_dir = path.join(dir, "run");
  await mkdir(run_dir, { mode: 0o700 });
  await writeFile(
    path.join(dir, "bus.conf"),
    `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:path=${run_dir}/bus</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/></policy></busconfig>`,
  );
  const bus = spawn(
    "dbus-daemon",
    ["--nofork", `--config-file=${path.join(dir, "bus.conf")}`, "--print-address=1"],
    {
      stdio: ["ignore", "pipe", "ignore"],
    },
  );
  const address = await new Promise((resolve, reject) => {
    let text = "";
    bus.stdout.on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolve(text.split("\n")[0].trim());
    });
    bus.on("exit", () => reject(new Error("dbus-daemon ended at start")));
  });
  const env = {
    ...process.env,
    DBUS_SESSION_BUS_ADDRESS: address,
    HOME: path.join(dir, "home"),
    XDG_DATA_HOME: path.join(dir, "data"),
    XDG_RUNTIME_DIR: run_dir,
  };
  let daemon;

  const keyring = {
    env,
    async start() {
      daemon = spawn("gnome-keyring-daemon", ["--foreground", "--unlock", "--components=secrets"], {
        env,
        stdio: ["pipe", "ignore", "ignore"],
      });
      daemon.stdin.end(PASSWORD);
      const waited = await run(
        "gdbus",
        ["wait", "--session", "--timeout", "10", "org.freedesktop.secrets"],
        env,
      );
      if (waited.code !== 0) throw new Error("the keyring did not appear on the bus");
    },
    async stop() {
      if (!daemon) return;
      const pid = daemon.pid;
      daemon = undefined;
      await endProcess(pid);
    },
    async lock() {
      const locked = await run(
        "gdbus",
        [
          "call",
          "--session",
          "--dest",
          "org.freedesktop.secrets",
          "--object-path",
          "/org/freedesktop/secrets",
          "--method",
          "org.freedesktop.Secret.Service.Lock",
          "['/org/freedesktop/secrets/collection/login']",
        ],
        env,
      );
      if (locked.code !== 0) throw new Error(`locking failed: ${locked.stderr}`);
    },
    secretTool: (args, input) => run("secret-tool", args, env, input),
    async close() {
      await keyring.stop();
      await endProcess(bus.pid);
      await rm(dir, { recursive: true, force: true });
    },
  };
  await keyring.start();
  return keyring;
}
