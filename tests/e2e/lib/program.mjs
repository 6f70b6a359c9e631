// Starts the real program for end-to-end tests, either driven through WebKitWebDriver
// (startProgram) or as a plain process (launchProgram). Everything started here is ended by its
// PID; call quit()/stop() in a finally block or t.after().
import { spawn } from "node:child_process";
import { readFileSync, readdirSync, readlinkSync, realpathSync } from "node:fs";
import { createServer } from "node:net";
import { fileURLToPath } from "node:url";
import path from "node:path";
import { Builder, Capabilities } from "selenium-webdriver";

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../..");
// VORNTEXT_TEST_BINARY: another build of the program (a benchmark holding two builds side by side).
export const BINARY = process.env.VORNTEXT_TEST_BINARY || path.join(ROOT, "build", "vorntext");
export const APPLICATION_NAME = "VornText";
export const PAGE_URL = "vorntext://localhost/index.html";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// A memory figure of the process's status ("VmRSS" now, "VmHWM" its peak so far), in kB.
export function memoryKiB(pid, field) {
  const status = readFileSync(`/proc/${pid}/status`, "utf8");
  return Number(new RegExp(`^${field}:\\s+(\\d+) kB`, "m").exec(status)[1]);
}

export function isAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// Ends one process by its PID: TERM, then KILL after `graceMs`.
export async function endProcess(pid, graceMs = 2000) {
  if (!pid || !isAlive(pid)) return;
  try {
    process.kill(pid, "SIGTERM");
  } catch {
    return;
  }
  const deadline = Date.now() + graceMs;
  while (Date.now() < deadline) {
    if (!isAlive(pid) || isZombie(pid)) return;
    await sleep(20);
  }
  try {
    process.kill(pid, "SIGKILL");
  } catch {
    // already gone
  }
}

function isZombie(pid) {
  try {
    return /\) Z /.test(readFileSync(`/proc/${pid}/stat`, "utf8"));
  } catch {
    return false;
  }
}

function parentOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    return Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
  } catch {
    return 0;
  }
}

// Every living descendant of `pid`, children before grandchildren.
export function descendantsOf(pid) {
  const children = new Map();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    const parent = parentOf(Number(entry));
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(entry));
  }
  const found = [];
  const queue = [...(children.get(pid) ?? [])];
  while (queue.length > 0) {
    const next = queue.shift();
    found.push(next);
    queue.push(...(children.get(next) ?? []));
  }
  return found;
}

function exeOf(pid) {
  try {
    return readlinkSync(`/proc/${pid}/exe`);
  } catch {
    return "";
  }
}

async function waitForDriver(port, driverProcess, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (driverProcess.exitCode !== null) throw new Error("WebKitWebDriver ended at start");
    try {
      const response = await fetch(`http://127.0.0.1:${port}/status`);
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    await sleep(50);
  }
  throw new Error("WebKitWebDriver did not start listening");
}

async function withTimeout(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} took longer than ${ms} ms`)), ms);
  });
  try {
    return await Promise.race([promise, timeout]);
  } finally {
    clearTimeout(timer);
  }
}

/**
 * Starts the program (or another build of it, `binary`) under WebKitWebDriver and opens a session
 * on its window "main". Returns {driver, pid, driverPid, quit()}; quit() ends the session, the
 * program and the driver. `pageLoadMs` bounds every load and reload of the page: on a machine
 * with every core busy a reload takes well over 5 s; a test that expects a navigation to be
 * refused (which waits for the whole bound) sets a short one of its own.
 */
export async function startProgram({
  args = [],
  env = {},
  pageLoadMs = 30000,
  binary: build = BINARY,
} = {}) {
  const port = await freePort();
  const binary = realpathSync(build);
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    env: { ...process.env, ...env },
    stdio: ["ignore", "ignore", "pipe"],
  });
  let driverLog = "";
  driverProcess.stderr.on("data", (chunk) => {
    driverLog += chunk;
  });
  const driverPid = driverProcess.pid;
  let driver;
  let pid = 0;
  const quit = async () => {
    if (driver) {
      await withTimeout(driver.quit(), 5000, "ending the WebDriver session").catch(() => {});
      driver = undefined;
    }
    const deadline = Date.now() + 3000;
    while (pid && isAlive(pid) && !isZombie(pid) && Date.now() < deadline) await sleep(20);
    await endProcess(pid);
    await endProcess(driverPid);
  };
  try {
    await waitForDriver(port, driverProcess, 10000);
    const capabilities = new Capabilities();
    capabilities.set("browserName", APPLICATION_NAME);
    capabilities.set("webkitgtk:browserOptions", { binary, args });
    driver = await withTimeout(
      new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build(),
      20000,
      "opening a WebDriver session",
    );
    await driver.manage().setTimeouts({ pageLoad: pageLoadMs, script: 10000 });
    pid = descendantsOf(driverPid).find((candidate) => exeOf(candidate) === binary) ?? 0;
  } catch (error) {
    await quit();
    throw new Error(`${error.message}\n${driverLog}`, { cause: error });
  }
  return { driver, pid, driverPid, quit };
}

/**
 * Starts the program as a plain process. Returns {pid, exited, stop()}; `exited` resolves to
 * {code, signal, stderr} when it ends.
 */
export function launchProgram({ args = [], env = {} } = {}) {
  const child = spawn(BINARY, args, {
    env: { ...process.env, ...env },
    stdio: ["ignore", "ignore", "pipe"],
  });
  let stderr = "";
  child.stderr.on("data", (chunk) => {
    stderr += chunk;
  });
  const exited = new Promise((resolve) => {
    child.on("exit", (code, signal) => {
      // stderr may still hold buffered output after the exit event.
      child.stderr.on("end", () => resolve({ code, signal, stderr }));
      if (child.stderr.readableEnded) resolve({ code, signal, stderr });
    });
  });
  return { pid: child.pid, exited, stop: () => endProcess(child.pid) };
}

// Resolves to the process's result, or rejects once `ms` passed.
export function exitWithin(program, ms) {
  return withTimeout(program.exited, ms, `the program (pid ${program.pid}) ending`);
}
