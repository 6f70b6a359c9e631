// The text engine as the page ships it: bundled by the production build and run in Debian
// chromium, so a library that needs Node (Buffer, fs, ...) fails here, as it would in the app.
import { test } from "node:test";
import assert from "node:assert/strict";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { build } from "vite";
import { launchBrowser, serveDist } from "./lib/harness.mjs";

const root = resolve(fileURLToPath(import.meta.url), "../../..");

const toolIds = [
  "clean",
  "title",
  "camel",
  "snake",
  "sort",
  "emails",
  "urls",
  "simplify",
  "readability",
  "keywords",
  "vocabulary",
  "bionic",
  "csv2md",
  "not-a-tool",
];

const samples = [
  'The crucial "first" step: mail ann@example.com or see https://example.com/a?b=1.\n' +
    "banana\nApple\napple\nImage-2\nImage-10\nZebra\n",
  "name,age\r\nAnn,30\r\nBob",
  'a,b\n"x',
  "  \u00c9LAN vital \u0130 caf\u00e9 na\u00efve \u{1f600} getXMLResponse by and large, give up\u2003",
];

async function buildEngine(outDir) {
  await build({
    configFile: false,
    logLevel: "silent",
    build: {
      outDir,
      emptyOutDir: true,
      target: "es2022",
      minify: true,
      lib: {
        entry: join(root, "ui/engine/index.ts"),
        formats: ["es"],
        fileName: () => "engine.js",
      },
    },
  });
}

test("the built engine runs every tool in a real browser", { timeout: 120_000 }, async () => {
  const dir = await mkdtemp(join(tmpdir(), "vorntext-engine-"));
  let server;
  let closeBrowser;
  try {
    await buildEngine(dir);
    await writeFile(
      join(dir, "index.html"),
      '<!doctype html><meta charset="utf-8"><link rel="icon" href="data:,">' +
        '<script type="module">' +
        'import("./engine.js").then((engine) => { window.engine = engine; },' +
        " (error) => { window.engineError = String(error); });</script>",
    );
    server = await serveDist(dir);
    const launched = await launchBrowser();
    closeBrowser = launched.close;
    const page = await launched.browser.newPage();
    const pageErrors = [];
    page.on("pageerror", (error) => pageErrors.push(error.message));
    page.on("console", (message) => {
      if (message.type() === "error" && !message.text().startsWith("CSV Parse Error")) {
        pageErrors.push(message.text());
      }
    });
    await page.goto(`${server.origin}/index.html`);
    await page.waitForFunction(() => window.engine ?? window.engineError, null, {
      timeout: 15_000,
    });
    assert.equal(await page.evaluate(() => window.engineError), undefined);

    const inBrowser = await page.evaluate(
      ([ids, texts]) => texts.map((text) => ids.map((id) => window.engine.runLocalTool(id, text))),
      [toolIds, samples],
    );
    assert.deepEqual(pageErrors, []);

    // The same bundle in Node must agree on every tool and text.
    const engine = await import(pathToFileURL(join(dir, "engine.js")).href);
    const logError = console.error;
    console.error = () => {};
    let inNode;
    try {
      inNode = samples.map((text) => toolIds.map((id) => engine.runLocalTool(id, text)));
    } finally {
      console.error = logError;
    }
    assert.deepEqual(inBrowser, inNode);

    const [first, csv, openQuote] = inBrowser;
    assert.equal(first[toolIds.indexOf("emails")], "ann@example.com");
    assert.equal(first[toolIds.indexOf("urls")], "https://example.com/a?b=1.");
    assert.equal(
      first[toolIds.indexOf("sort")],
      ["apple", "Apple", "banana", "Image-10", "Image-2", samples[0].split("\n")[0], "Zebra"].join(
        "\n",
      ),
    );
    assert.equal(
      first[toolIds.indexOf("readability")],
      "Grade Level: 12\nWords: 15\nSentences: 4\nCharacters: 123",
    );
    assert.equal(
      csv[toolIds.indexOf("csv2md")],
      "| name | age |\n| --- | --- |\n| Ann | 30 |\n| Bob |  |",
    );
    assert.equal(
      openQuote[toolIds.indexOf("csv2md")],
      "Error parsing CSV data: Quote Not Closed: the parsing is finished with an opening quote at line 2",
    );
  } finally {
    await closeBrowser?.();
    await server?.close();
    await rm(dir, { recursive: true, force: true });
  }
});
