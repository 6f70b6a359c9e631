// What a text within the workspace's limit costs to lay out, whatever it holds (run inside the
// headless desktop with the test build):
//   marks    letters each carrying eight combining marks from U+0300-036F, the whole block in turn
//   marks in one line   the same without a space
//   mixed    Latin, Hebrew, Arabic, CJK, Devanagari and emoji words in turn
//   line     one line without a break
// Each text is as large as the limit lets it be (524,288 bytes of UTF-8). A figure is the time
// from the text entering the input to the page answering again with both editors laid out and
// drawn (two animation frames after the output shows), and the web process's CPU meanwhile.
// VORNTEXT_BENCH_RUNS (default 3) starts of the program per text; VORNTEXT_BENCH_TEXTS (names
// joined by commas) runs only those texts.
import { descendantsOf, startProgram } from "../../tests/e2e/lib/program.mjs";
import { cpuSeconds, median, webProcessesOf } from "./lib/pixels.mjs";

const RUNS = Math.max(1, Number(process.env.VORNTEXT_BENCH_RUNS ?? 3));
// VORNTEXT_BENCH_SHARE (default 1): the share of the limit the texts fill, to see how the cost grows.
const LIMIT = Math.round(524288 * Number(process.env.VORNTEXT_BENCH_SHARE ?? 1));

function utf8(text) {
  return Buffer.byteLength(text, "utf8");
}

// Repeats `unit(i)` while the text stays within the limit.
function fill(unit) {
  const parts = [];
  let bytes = 0;
  for (let i = 0; ; i += 1) {
    const next = unit(i);
    const size = utf8(next);
    if (bytes + size > LIMIT) break;
    parts.push(next);
    bytes += size;
  }
  return parts.join("");
}

const texts = {
  marks: fill((i) => {
    let cluster = String.fromCharCode(0x61 + (i % 26));
    for (let m = 0; m < 8; m += 1) cluster += String.fromCharCode(0x300 + ((i * 8 + m) % 0x70));
    return i % 12 === 11 ? cluster + " " : cluster;
  }),
  "marks in one line": fill((i) => {
    let cluster = String.fromCharCode(0x61 + (i % 26));
    for (let m = 0; m < 8; m += 1) cluster += String.fromCharCode(0x300 + ((i * 8 + m) % 0x70));
    return cluster;
  }),
  "Devanagari in one line": fill((i) => ["न", "म", "स्", "ते", "क्षि", "ग्र"][i % 6]),
  mixed: fill((i) => ["word ", "שלום ", "مرحبا ", "中文字 ", "नमस्ते ", "\u{1F600} "][i % 6]),
  line: fill((i) => String.fromCharCode(0x61 + (i % 26))),
};

async function layOut(driver, text) {
  return driver.executeAsyncScript(
    `const [text, done] = arguments;
     const input = document.querySelector("textarea[aria-label='Original Text']");
     const output = document.querySelector("textarea[aria-label='Formatted Output']");
     const started = performance.now();
     Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(input, text);
     input.dispatchEvent(new Event("input", { bubbles: true }));
     const settled = () => {
       if (output.value === "" ) { setTimeout(settled, 10); return; }
       requestAnimationFrame(() => requestAnimationFrame(() => done(performance.now() - started)));
     };
     settled();`,
    text,
  );
}

const chosen = process.env.VORNTEXT_BENCH_TEXTS?.split(",");
for (const [name, text] of Object.entries(texts)) {
  if (chosen && !chosen.includes(name)) continue;
  const times = [];
  const cpus = [];
  for (let run = 0; run < RUNS; run += 1) {
    const program = await startProgram();
    try {
      const { driver, pid } = program;
      await driver.manage().setTimeouts({ script: 600000 });
      await driver.wait(
        () => driver.executeScript("return document.querySelector('.custom-titlebar') !== null"),
        60000,
        "the page did not render its title bar",
      );
      await driver.executeScript(
        "localStorage.setItem('vorntext_onboarded', 'true'); document.querySelector('.onboarding-overlay') && location.reload()",
      );
      await driver.wait(
        () =>
          driver.executeScript(
            "return !!document.querySelector(\"textarea[aria-label='Original Text']\") && !document.querySelector('.onboarding-overlay')",
          ),
        60000,
        "the page did not come back without the onboarding",
      );
      await new Promise((resolve) => setTimeout(resolve, 2000));
      const web = () =>
        webProcessesOf(pid, descendantsOf).reduce((sum, each) => sum + cpuSeconds(each), 0);
      const before = web();
      const ms = await layOut(driver, text);
      times.push(ms / 1000);
      cpus.push(web() - before);
    } finally {
      await program.quit();
    }
  }
  console.log(
    `${name}: ${text.length} characters, ${utf8(text)} bytes: laid out in ${median(times).toFixed(2)} s ` +
      `(runs ${times.map((t) => t.toFixed(2)).join(", ")}), web process CPU ${median(cpus).toFixed(2)} s`,
  );
}
