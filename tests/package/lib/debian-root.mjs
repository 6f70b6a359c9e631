// A fresh minimal Debian root of this machine's own release, made from the cached bare root
// (tests/package/bare-root.sh), to install the package into as a user's system would. Only proc,
// a tmpfs on dev/shm, the X server's socket folder and the apt caches are mounted into it: the
// root has device nodes of its own, and binding the machine's /dev would let the removal of the
// root delete the machine's own. remove() ends every process in the root by its PID, unmounts,
// and removes the root only when /proc/mounts shows nothing under it.
import { execFile } from "node:child_process";
import {
  copyFileSync,
  existsSync,
  mkdirSync,
  readFileSync,
  readdirSync,
  readlinkSync,
  rmSync,
} from "node:fs";
import { mkdtemp } from "node:fs/promises";
import path from "node:path";
import { promisify } from "node:util";
import { fileURLToPath } from "node:url";
import { endProcess } from "../../e2e/lib/program.mjs";

const run = promisify(execFile);
const HERE = path.dirname(fileURLToPath(import.meta.url));
const CACHE = process.env.VORNTEXT_ROOT_CACHE || "/var/cache/vorntext";
const APT_LOCK = path.join(CACHE, "apt.lock");
const PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// What a command in the root sees: nothing of the test's own environment but what is given.
export function rootEnv(extra = {}) {
  return { PATH, HOME: "/root", LANG: "C.UTF-8", DEBIAN_FRONTEND: "noninteractive", ...extra };
}

export async function makeRoot() {
  const { stdout } = await run(path.join(HERE, "..", "bare-root.sh"), [], {
    timeout: 20 * 60 * 1000,
    maxBuffer: 1024 * 1024,
  });
  const tarball = stdout.trim().split("\n").at(-1);
  const dir = await mkdtemp("/var/tmp/vorntext-root-");
  const root = path.join(dir, "root");
  mkdirSync(root);
  const mounts = [];
  const self = {
    dir,
    root,
    mounts,
    // Runs a command in the root; resolves to {stdout, stderr} or rejects with them. `apt`: the
    // command uses the apt caches that every root shares, so it waits for its turn.
    exec(command, args = [], { env = {}, timeout = 120000, apt = false } = {}) {
      const chroot = [
        "chroot",
        root,
        "/usr/bin/env",
        "-i",
        ...envList(rootEnv(env)),
        command,
        ...args,
      ];
      const [program, ...rest] = apt ? ["flock", "-w", "1800", APT_LOCK, ...chroot] : chroot;
      return run(program, rest, { timeout, maxBuffer: 64 * 1024 * 1024 });
    },
    // The argument list that starts `command` in the root, for a process the caller keeps.
    command: (command, args = [], env = {}) => [
      root,
      "/usr/bin/env",
      "-i",
      ...envList(rootEnv(env)),
      command,
      ...args,
    ],
    path: (inside) => path.join(root, inside),
    remove: () => removeRoot(self),
  };
  try {
    await run("tar", ["-C", root, "--numeric-owner", "-xzf", tarball], { timeout: 300000 });
    copyFileSync("/etc/resolv.conf", path.join(root, "etc/resolv.conf"));
    // The machine's own apt sources, updates and security included: the package's Depends are
    // the versions this machine built against.
    rmSync(path.join(root, "etc/apt/sources.list"), { force: true });
    for (const name of readdirSync("/etc/apt/sources.list.d")) {
      if (/\.(sources|list)$/.test(name)) {
        copyFileSync(
          path.join("/etc/apt/sources.list.d", name),
          path.join(root, "etc/apt/sources.list.d", name),
        );
      }
    }
    if (
      existsSync("/etc/apt/sources.list") &&
      readFileSync("/etc/apt/sources.list", "utf8").trim()
    ) {
      copyFileSync("/etc/apt/sources.list", path.join(root, "etc/apt/sources.list"));
    }
    await mount(self, ["-t", "proc", "proc"], "proc");
    await mount(self, ["-t", "tmpfs", "-o", "mode=1777", "tmpfs"], "dev/shm");
    await mount(self, ["--bind", "/tmp/.X11-unix"], "tmp/.X11-unix");
    // Downloaded packages and package lists are kept between runs, outside the repository.
    for (const [cache, inside] of [
      ["apt-archives", "var/cache/apt/archives"],
      ["apt-lists", "var/lib/apt/lists"],
    ]) {
      mkdirSync(path.join(CACHE, cache), { recursive: true });
      await mount(self, ["--bind", path.join(CACHE, cache)], inside);
    }
  } catch (error) {
    await removeRoot(self);
    throw error;
  }
  return self;
}

function envList(env) {
  return Object.entries(env).map(([name, value]) => `${name}=${value}`);
}

async function mount(self, args, inside) {
  const target = path.join(self.root, inside);
  mkdirSync(target, { recursive: true });
  await run("mount", [...args, target]);
  self.mounts.push(target);
}

// The processes whose root directory is this root.
export function processesIn(root) {
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (readlinkSync(`/proc/${entry}/root`) === root) found.push(Number(entry));
    } catch {
      // gone, or not ours to read
    }
  }
  return found;
}

export function mountsUnder(root) {
  return readFileSync("/proc/mounts", "utf8")
    .split("\n")
    .map((line) => line.split(" ")[1])
    .filter((point) => point && (point === root || point.startsWith(`${root}/`)));
}

async function removeRoot(self) {
  for (let round = 0; round < 3; round += 1) {
    const pids = processesIn(self.root);
    if (pids.length === 0) break;
    await Promise.all(pids.map((pid) => endProcess(pid, 3000)));
  }
  for (const target of [...self.mounts].reverse()) {
    await run("umount", [target]).catch(() => {});
  }
  const left = mountsUnder(self.root);
  if (left.length > 0) {
    throw new Error(`still mounted, so the root at ${self.dir} was kept: ${left.join(", ")}`);
  }
  await run("rm", ["-rf", "--one-file-system", self.dir]);
}
