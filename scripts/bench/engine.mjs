// Times every local tool on generated 100 KB and 1 MB texts against a floor measured in
// the same run: the syllable library alone for readability, csv-parse alone for CSV to
// Markdown, and text.toLowerCase() for the others. The engine is bundled by Vite exactly
// as the page gets it.
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { performance } from "node:perf_hooks";
import { build } from "vite";
import { parse } from "csv-parse/browser/esm/sync";
import { syllable } from "syllable";
import { record } from "./lib/record.mjs";

const root = resolve(fileURLToPath(import.meta.url), "../../..");
const lightLimitMs = 10;
const libraryRatioLimit = 1.2;

const allToolIds = [
  "clean",
  "title",
  "camel",
  "snake",
  "sort",
  "emails",
  "urls",
  "simplify",
  "keywords",
  "vocabulary",
  "bionic",
  "readability",
  "csv2md",
];

// Tool ids given on the command line limit the run to those tools.
const toolIds =
  process.argv.length > 2 ? allToolIds.filter((id) => process.argv.includes(id)) : allToolIds;

const floors = {
  readability: ["syllable", (text) => syllable(text)],
  csv2md: [
    "csv-parse",
    (text) => parse(text, { skip_empty_lines: true, relax_quotes: true, relax_column_count: true }),
  ],
};
const lowerCaseFloor = ["toLowerCase", (text) => text.toLowerCase()];

const words = (
  "the a of and to in is it that for on with as was at by this be are from or an have not " +
  "but they which one you were all we when there can more if will each about how up out " +
  "them then she many some so these would other into has two time could no make than first " +
  "been who its now people my made over did down only way find use may water long little " +
  "very after called just where most know get through back much before go good new write " +
  "our used me man too any day same right look think also around another came come work " +
  "three word must because does part even place well such here take why things help put " +
  "years different away again off went old number great tell men say small every found " +
  "still between name should home big give air line set own under read last never us left " +
  "end along while might next sound below saw something thought both few those always " +
  "looked show large often together asked house world going want school important until " +
  "form food keep children feet land side without boy once animals life enough took sometimes " +
  "crucial algorithm ubiquitous utilize commence gigantic paradigm development analyze " +
  "JSONParser getXMLResponse iPhone caf\u00e9 na\u00efve \u00fcber don't it's e-mail 3.14 2024"
).split(" ");
const names = ["ann", "bob", "chen", "dana", "eve", "farid", "grace", "hugo", "ines", "jon"];
const hosts = [
  "example.com",
  "mail.example.org",
  "vorn.io",
  "uni.example.ac.uk",
  "shop.example.net",
];

function randomSource(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let mixed = Math.imul(state ^ (state >>> 15), 1 | state);
    mixed = (mixed + Math.imul(mixed ^ (mixed >>> 7), 61 | mixed)) ^ mixed;
    return ((mixed ^ (mixed >>> 14)) >>> 0) / 4294967296;
  };
}

// Prose paragraphs with quotes, e-mail addresses and URLs, mixed with blocks of CSV lines.
function generateText(size, seed) {
  const next = randomSource(seed);
  const pick = (list) => list[Math.floor(next() * list.length)];
  const parts = [];
  let length = 0;
  const add = (part) => {
    parts.push(part);
    length += part.length;
  };
  add("name,email,city,amount,note\n");
  while (length < size) {
    if (next() < 0.25) {
      const rows = 3 + Math.floor(next() * 8);
      for (let row = 0; row < rows; row += 1) {
        const name = pick(names);
        add(
          `${name},${name}.${pick(names)}@${pick(hosts)},${pick(words)},` +
            `${Math.floor(next() * 100000) / 100},"${pick(words)}, ${pick(words)}"\n`,
        );
      }
      add("\n");
      continue;
    }
    const sentences = 2 + Math.floor(next() * 5);
    const paragraph = [];
    for (let sentence = 0; sentence < sentences; sentence += 1) {
      const count = 6 + Math.floor(next() * 14);
      const sentenceWords = [];
      for (let index = 0; index < count; index += 1) {
        const roll = next();
        if (roll < 0.02) sentenceWords.push(`${pick(names)}@${pick(hosts)}`);
        else if (roll < 0.04)
          sentenceWords.push(`https://www.${pick(hosts)}/${pick(words)}?id=${index}`);
        else if (roll < 0.06) sentenceWords.push(`'${pick(words)}'`);
        else if (roll < 0.08) sentenceWords.push(`(${pick(words)})`);
        else sentenceWords.push(pick(words));
      }
      const text = sentenceWords.join(" ");
      paragraph.push(
        text[0].toUpperCase() + text.slice(1) + pick([".", ".", ".", "?", "!", "..."]),
      );
    }
    add(`${paragraph.join(" ")}\n\n`);
  }
  return parts.join("").slice(0, size);
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

function timeOnce(run, text) {
  const start = performance.now();
  run(text);
  return performance.now() - start;
}

// Tool and floor runs alternate so that drift of the machine hits both alike.
function measure(tool, floor, text, rounds) {
  tool(text);
  floor(text);
  const toolTimes = [];
  const floorTimes = [];
  for (let round = 0; round < rounds; round += 1) {
    toolTimes.push(timeOnce(tool, text));
    floorTimes.push(timeOnce(floor, text));
  }
  return { toolMs: median(toolTimes), floorMs: median(floorTimes) };
}

async function loadEngine(dir) {
  await build({
    configFile: false,
    logLevel: "silent",
    build: {
      outDir: dir,
      emptyOutDir: true,
      target: "es2022",
      lib: {
        entry: join(root, "ui/engine/index.ts"),
        formats: ["es"],
        fileName: () => "engine.js",
      },
    },
  });
  return import(pathToFileURL(join(dir, "engine.js")).href);
}

const dir = await mkdtemp(join(tmpdir(), "vorntext-bench-engine-"));
try {
  const engine = await loadEngine(dir);
  const logError = console.error;
  console.error = () => {};
  const sizes = [
    ["100KB", 100 * 1024, 21],
    ["1MB", 1024 * 1024, 5],
  ];
  let worst = { ratio: 0, label: "" };
  const misses = [];
  for (const [sizeLabel, size, rounds] of sizes) {
    const text = generateText(size, 20261217);
    for (const toolId of toolIds) {
      const [floorName, floor] = floors[toolId] ?? lowerCaseFloor;
      const { toolMs, floorMs } = measure(
        (input) => engine.runLocalTool(toolId, input),
        floor,
        text,
        rounds,
      );
      const ratio = toolMs / floorMs;
      const label = `engine ${toolId} ${sizeLabel}`;
      process.stdout.write(
        `${label}: ${toolMs.toFixed(2)} ms (ratio ${ratio.toFixed(2)} to floor ${floorName} ${floorMs.toFixed(2)} ms)\n`,
      );
      if (ratio > worst.ratio) worst = { ratio, label };
      if (sizeLabel === "100KB") {
        if (floors[toolId] && ratio > libraryRatioLimit)
          misses.push(`${toolId} ratio ${ratio.toFixed(2)}`);
        if (!floors[toolId] && toolMs > lightLimitMs)
          misses.push(`${toolId} ${toolMs.toFixed(2)} ms`);
      }
    }
  }
  console.error = logError;
  process.stdout.write(`engine worst ratio: ${worst.ratio.toFixed(2)} (${worst.label})\n`);
  record({
    name: `engine worst ratio (${worst.label})`,
    value: worst.ratio,
    unit: "x",
    ratio: worst.ratio,
  });
  record({
    name: "engine tools missing their 100 KB target",
    value: misses.length,
    unit: "",
    ratio: misses.length,
    limit: 0,
    target: `none (light < ${lightLimitMs} ms, library <= ${libraryRatioLimit}x)`,
  });
  process.stdout.write(
    `engine targets at 100KB (light tools under ${lightLimitMs} ms, library tools at most ` +
      `${libraryRatioLimit}x): ${misses.length === 0 ? "all met" : `missed: ${misses.join(", ")}`}\n`,
  );
} finally {
  await rm(dir, { recursive: true, force: true });
}
