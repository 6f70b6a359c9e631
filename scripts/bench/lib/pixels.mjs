// What a person sees of the program's window, for the benchmarks: the X window's own pixels.
//   openPixelClock()  the X Damage clock (build/vorntext_pixel_clock): every repaint of the window
//                     as the X server takes it, with a grab of what the frame holds
//   grabWindow()      the window's pixels as a PNG file (ImageMagick's import)
//   lookDifference()  the normalised RMSE between two pictures (ImageMagick's compare)
//   settle()          waits until the window's pixels stop changing
// Times are CLOCK_MONOTONIC nanoseconds (BigInt), the clock of process.hrtime.bigint().
import { execFile, spawn } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { ROOT } from "../../../tests/e2e/lib/program.mjs";

const run = promisify(execFile);
const CLOCK = path.join(ROOT, "build", "vorntext_pixel_clock");
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export function requirePixelClock() {
  if (!existsSync(CLOCK))
    throw new Error(`${CLOCK} is missing: cmake --build build --target vorntext_pixel_clock`);
}

/**
 * Starts the pixel clock. Returns {send(line), frames, next(predicate, ms), close()}:
 * `frames` holds every line so far ({t, ns, ...} with ns as BigInt); next() resolves with the first
 * line from now on (or already received after `from`) that the predicate accepts.
 */
/**
 * The lines a child process writes to `stream`, each taken by `parse`, as they come: {lines,
 * next(accept, ms, from)}, where `next` gives the first line from index `from` on that `accept`
 * takes, within `ms`, and rejects naming `who` otherwise.
 */
export function lineReader(stream, parse, who) {
  const lines = [];
  const waiters = new Set();
  let buffered = "";
  stream.on("data", (chunk) => {
    buffered += chunk;
    for (let end = buffered.indexOf("\n"); end >= 0; end = buffered.indexOf("\n")) {
      const line = parse(buffered.slice(0, end));
      buffered = buffered.slice(end + 1);
      lines.push(line);
      for (const waiter of [...waiters]) waiter(line);
    }
  });
  const next = (accept, ms = 10000, from = lines.length) => {
    const seen = lines.slice(from).find(accept);
    if (seen) return Promise.resolve(seen);
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        waiters.delete(waiter);
        reject(new Error(`${who} said nothing fitting within ${ms} ms`));
      }, ms);
      const waiter = (line) => {
        if (!accept(line)) return;
        clearTimeout(timer);
        waiters.delete(waiter);
        resolve(line);
      };
      waiters.add(waiter);
    });
  };
  return { lines, next };
}

export function openPixelClock() {
  requirePixelClock();
  const child = spawn(CLOCK, [], { stdio: ["pipe", "pipe", "inherit"] });
  // ns as BigInt: nanoseconds of CLOCK_MONOTONIC outgrow a double's exact range.
  const { lines, next } = lineReader(
    child.stdout,
    (text) => {
      const line = JSON.parse(text.replace(/"ns":(\d+)/, '"ns":"$1"'));
      if (line.ns !== undefined) line.ns = BigInt(line.ns);
      return line;
    },
    "the pixel clock",
  );
  const exited = new Promise((resolve) => child.on("exit", resolve));
  const clock = {
    lines,
    send: (text) => child.stdin.write(`${text}\n`),
    /** The first line from index `from` on that `accept` takes, within `ms`. */
    next,
    /**
     * Takes the window's picture as it is now as the baseline of the next frames; returns the
     * clock's answer: "armed" (with the picture's edges) or "error".
     */
    arm() {
      const from = lines.length;
      clock.send("arm");
      return next((line) => line.t === "armed" || line.t === "error", 5000, from);
    },
    async close() {
      if (child.exitCode === null) {
        child.stdin.end("quit\n");
        await Promise.race([exited, sleep(2000)]);
        if (child.exitCode === null) child.kill("SIGKILL");
      }
    },
  };
  return clock;
}

export async function grabWindow(windowId, file) {
  await run("import", ["-window", String(windowId), file]);
  return file;
}

/** How many pixels of two pictures of one size differ by more than a few per cent. */
export async function pixelsChanged(a, b) {
  const result = await run("compare", ["-metric", "AE", "-fuzz", "5%", a, b, "null:"]).catch(
    (error) => error,
  );
  const match = /^\s*([\d.e+]+)/.exec(result.stderr ?? "");
  if (!match) throw new Error(`compare gave no figure: ${result.stderr ?? result.message}`);
  return Number(match[1]);
}

/** Normalised RMSE of two pictures of one size (0: the same, 1: as unlike as can be). */
export async function lookDifference(a, b) {
  const result = await run("compare", ["-metric", "RMSE", a, b, "null:"]).catch((error) => error);
  const match = /\(([\d.e+-]+)\)/.exec(result.stderr ?? "");
  if (!match) throw new Error(`compare gave no figure: ${result.stderr ?? result.message}`);
  return Number(match[1]);
}

/**
 * Waits until the window shows a settled screen: at least `minMs` after the call, `steady`
 * grabs `everyMs` apart in which at most `still` pixels differ from the first of them, the screen
 * holding at least `minEdges` sharp edges (`clock`, a pixel clock watching the window, counts
 * them: a bare background has none) and, when `unlike` (a picture) is given, differing from it in
 * more than `still` pixels. A blinking caret (a line of about 20 pixels) stays below `still`.
 * Returns {file, cleanup()}: the last grab, in a temporary folder that cleanup() removes.
 */
export async function settle(
  windowId,
  {
    clock,
    minEdges = 2000,
    unlike,
    everyMs = 500,
    steady = 4,
    still = 60,
    minMs = 1500,
    timeoutMs = 60000,
  } = {},
) {
  const dir = await mkdtemp(path.join(tmpdir(), "vorntext-settle-"));
  const deadline = Date.now() + timeoutMs;
  await sleep(minMs);
  let first = null;
  let count = 0;
  for (let index = 0; ; index += 1) {
    const current = await grabWindow(windowId, path.join(dir, `${index}.png`));
    let fits = true;
    if (clock) {
      const armed = await clock.arm();
      fits = armed.t === "armed" && armed.edges >= minEdges;
    }
    if (fits && unlike) fits = (await pixelsChanged(unlike, current)) > still;
    if (fits && first && (await pixelsChanged(first, current)) <= still) {
      count += 1;
    } else {
      first = fits ? current : null;
      count = fits ? 1 : 0;
    }
    if (count >= steady)
      return { file: current, cleanup: () => rm(dir, { recursive: true, force: true }) };
    if (Date.now() > deadline) {
      await rm(dir, { recursive: true, force: true });
      throw new Error(`the window did not settle within ${timeoutMs} ms`);
    }
    await sleep(everyMs);
  }
}

/** CPU time (user + system) of a process in seconds, from /proc. */
export function cpuSeconds(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    // utime and stime are fields 14 and 15 of the file, 12 and 13 after the command name.
    return (Number(fields[11]) + Number(fields[12])) / 100;
  } catch {
    return 0;
  }
}

/** PSS of a process in kB, from /proc. */
export function pssKb(pid) {
  try {
    const match = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/smaps_rollup`, "utf8"));
    return match ? Number(match[1]) : 0;
  } catch {
    return 0;
  }
}

/** The name of a process (its comm). */
export function processName(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").trim();
  } catch {
    return "";
  }
}

export const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// The floor of the pixel figures: the same program and page with the web engine's accelerated
// compositing switched off.
export const FLOOR_ENV = { WEBKIT_DISABLE_COMPOSITING_MODE: "1" };

/** The web processes (WebKitWebProcess) among the descendants of `pid`. */
export function webProcessesOf(pid, descendantsOf) {
  return descendantsOf(pid).filter((each) => processName(each).startsWith("WebKitWebProces"));
}

// VORNTEXT_BENCH_PAGE_ENV="NAME=VALUE ...": variables added to the program's environment (not the
// floor's), to try a setting of the web engine against the same floor.
export const PAGE_ENV = Object.fromEntries(
  (process.env.VORNTEXT_BENCH_PAGE_ENV ?? "")
    .split(/\s+/)
    .filter(Boolean)
    .map((pair) => [pair.slice(0, pair.indexOf("=")), pair.slice(pair.indexOf("=") + 1)]),
);
