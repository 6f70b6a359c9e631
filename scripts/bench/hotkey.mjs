// Summon key to page (run inside the headless desktop, scripts/desktop-session.sh): the time from
// starting `xdotool key ctrl+space` until the page's channel holds the Pressed event, against the
// floor of the same `xdotool key` run on its own (process start, the injected key, exit), which
// every press measured here pays too. Both clocks are the system's wall clock; the page's is
// rounded to 1 ms.
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { startProgram } from "../../tests/e2e/lib/program.mjs";
import { record } from "./lib/record.mjs";

const run = promisify(execFile);
const COUNT = 40;
const CHANNEL = 7;
const now = () => performance.timeOrigin + performance.now();
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return (sorted[(sorted.length - 1) >> 1] + sorted[sorted.length >> 1]) / 2;
};

const program = await startProgram();
try {
  const { driver } = program;
  await sleep(2000); // the page registers its own summon key at start
  // A document of the program's origin without the page: its channel delivery is ours to record.
  await driver.get("vorntext://localhost/favicon.png");
  await driver.executeScript(
    "window.pressed = []; window.__VORNTEXT_DELIVER__ = (id, payload) => { if (JSON.parse(payload).state === 'Pressed') window.pressed.push(performance.timeOrigin + performance.now()); };",
  );
  const invoke = (cmd, args) =>
    driver.executeAsyncScript(
      function (command, commandArgs, done) {
        const id = `bench.${Math.random().toString(36).slice(2)}`;
        document.addEventListener("vorntext:answer", function listener(event) {
          if (
            !String(event.detail).startsWith(`1${id}:`) &&
            !String(event.detail).startsWith(`0${id}:`)
          )
            return;
          document.removeEventListener("vorntext:answer", listener);
          done(event.detail[0] === "1");
        });
        const message = JSON.stringify({ cmd: command, args: commandArgs });
        document.dispatchEvent(
          new CustomEvent("vorntext:invoke", { detail: `${id}:${message}`, cancelable: true }),
        );
      },
      cmd,
      args,
    );
  if (!(await invoke("plugin:global-shortcut|unregister_all", {})))
    throw new Error("unregister_all failed");
  const registered = await invoke("plugin:global-shortcut|register", {
    shortcuts: ["CommandOrControl+Space"],
    handler: `__CHANNEL__:${CHANNEL}`,
  });
  if (!registered) throw new Error("the summon key could not be registered");

  const latencies = [];
  const floors = [];
  for (let i = 0; i < COUNT; i += 1) {
    const started = now();
    await run("xdotool", ["key", "ctrl+space"]);
    floors.push(now() - started);
    let arrived;
    for (let wait = 0; wait < 200 && arrived === undefined; wait += 1) {
      arrived = (await driver.executeScript("return window.pressed[arguments[0]]", i)) ?? undefined;
      if (arrived === undefined) await sleep(10);
    }
    if (arrived === undefined) throw new Error(`press ${i + 1} never reached the page`);
    latencies.push(arrived - started);
    await sleep(50);
  }
  const value = median(latencies);
  const floor = median(floors);
  const name = `summon key to page channel, ${COUNT} presses, median`;
  console.log(
    `${name}: ${value.toFixed(1)} ms (ratio ${(value / floor).toFixed(2)} to floor: xdotool key alone ${floor.toFixed(1)} ms)`,
  );
  record({ name, value, unit: "ms", floor, ratio: value / floor });
} finally {
  await program.quit();
}
