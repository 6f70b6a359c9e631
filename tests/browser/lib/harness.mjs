// Opens the built page (dist/) in Debian's chromium with a fake host behind the page's bridge.
//
//   const app = await openPage({ viewport, hostHandlers, storage });
//   app.page            the playwright Page, already showing the page
//   app.hostCalls()     every bridge call so far, in order: { cmd, args, headers, body }
//   app.emitChannel(id, payload)   delivers a host -> page channel message
//   app.consoleErrors() console errors and uncaught page errors so far
//   await app.close()   ends the browser (by its PID) and the file server
//
// hostHandlers maps a command name to (args, { headers, body }) => value (or a promise of it);
// throwing a string (or an Error) rejects the page's call with that text, as the real host does.
// A command without a handler resolves with null unless `defaultHandler` says otherwise.
//
// serveDist(dir) and launchBrowser(extraArgs) are the two halves, for a test that serves a page
// of its own.
import { createServer } from "node:http";
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join, normalize, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const ROOT = resolve(fileURLToPath(new URL("../../..", import.meta.url)));
export const DIST = join(ROOT, "dist");
const CHROMIUM = "/usr/bin/chromium";
const CHROMIUM_ARGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--font-render-hinting=none",
];

const CONTENT_TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".png": "image/png",
  ".jpg": "image/jpeg",
  ".svg": "image/svg+xml",
  ".woff": "font/woff",
  ".woff2": "font/woff2",
  ".json": "application/json",
};

/** Serves dist/ on 127.0.0.1; "/__blank" is an empty page used to seed storage. */
export async function serveDist(dir = DIST) {
  if (!existsSync(join(dir, "index.html"))) {
    throw new Error(`${dir}/index.html is missing: build the page first (npm run build)`);
  }
  const server = createServer((request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? "/", "http://x").pathname);
    if (path === "/__blank") {
      response.writeHead(200, { "content-type": "text/html" });
      response.end("<!doctype html><title>blank</title>");
      return;
    }
    let file = normalize(join(dir, path));
    if (!file.startsWith(dir)) {
      response.writeHead(403).end();
      return;
    }
    if (!existsSync(file) || statSync(file).isDirectory()) file = join(dir, "index.html");
    response.writeHead(200, {
      "content-type": CONTENT_TYPES[extname(file)] ?? "application/octet-stream",
    });
    response.end(readFileSync(file));
  });
  await new Promise((ready) => server.listen(0, "127.0.0.1", ready));
  const { port } = server.address();
  return {
    origin: `http://127.0.0.1:${port}`,
    close: () => new Promise((done) => server.close(() => done())),
  };
}

function fakeHostScript() {
  const pending = (text) =>
    window.__vorntextFakeHost(text).then((answer) => {
      if (answer.ok) return answer.value;
      throw new Error(answer.error);
    });
  window.webkit = { messageHandlers: { vorntext: { postMessage: pending } } };
}

/** Starts Debian's chromium headless; `close()` ends it, by its PID if it lingers. */
export async function launchBrowser(extraArgs = []) {
  const browserServer = await chromium.launchServer({
    executablePath: CHROMIUM,
    headless: true,
    args: [...CHROMIUM_ARGS, ...extraArgs],
  });
  const pid = browserServer.process().pid;
  let browser;
  const close = async () => {
    await browser?.close().catch(() => undefined);
    await browserServer.close().catch(() => undefined);
    if (pid) {
      try {
        process.kill(pid, "SIGKILL");
      } catch {
        // already gone
      }
    }
  };
  try {
    browser = await chromium.connect(browserServer.wsEndpoint());
  } catch (error) {
    await close();
    throw error;
  }
  return { browser, close };
}

export async function openPage({
  viewport = { width: 800, height: 600 },
  hostHandlers = {},
  defaultHandler = () => null,
  storage = {},
  path = "/",
  permissions = ["clipboard-read", "clipboard-write"],
} = {}) {
  const server = await serveDist();
  const profile = mkdtempSync(join(tmpdir(), "vorntext-browser-"));
  let closeBrowser = async () => undefined;
  const calls = [];
  const errors = [];
  let closed = false;

  const close = async () => {
    if (closed) return;
    closed = true;
    await closeBrowser();
    await server.close();
    rmSync(profile, { recursive: true, force: true });
  };

  try {
    const launched = await launchBrowser([`--disk-cache-dir=${profile}`]);
    closeBrowser = launched.close;
    const context = await launched.browser.newContext({ viewport });
    await context.grantPermissions(permissions, { origin: server.origin });
    await context.exposeBinding("__vorntextFakeHost", async (_source, text) => {
      const message = JSON.parse(text);
      const body =
        message.body === undefined ? undefined : Buffer.from(message.body, "base64").toString();
      const call = { cmd: message.cmd, args: message.args ?? {}, headers: message.headers, body };
      calls.push(call);
      const handle =
        hostHandlers[call.cmd] ?? ((args, extra) => defaultHandler(call.cmd, args, extra));
      try {
        const value = await handle(call.args, { headers: call.headers, body });
        return { ok: true, value: JSON.stringify(value ?? null) };
      } catch (error) {
        return { ok: false, error: error instanceof Error ? error.message : String(error) };
      }
    });
    await context.addInitScript(fakeHostScript);
    const page = await context.newPage();
    page.setDefaultTimeout(15_000);
    page.on("console", (message) => {
      if (message.type() === "error") errors.push(message.text());
    });
    page.on("pageerror", (error) => errors.push(String(error)));

    if (Object.keys(storage).length > 0) {
      await page.goto(`${server.origin}/__blank`);
      await page.evaluate((entries) => {
        for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
      }, storage);
    }
    await page.goto(`${server.origin}${path}`);

    return {
      page,
      context,
      origin: server.origin,
      hostCalls: () => calls.slice(),
      consoleErrors: () => errors.slice(),
      emitChannel: (id, payload) =>
        page.evaluate(
          ([channelId, json]) => window.__VORNTEXT_DELIVER__(channelId, json),
          [id, JSON.stringify(payload)],
        ),
      close,
    };
  } catch (error) {
    await close();
    throw error;
  }
}

/** The channel id of a Channel argument ("__CHANNEL__:<id>"). */
export function channelId(value) {
  const match = /^__CHANNEL__:(\d+)$/.exec(String(value));
  if (!match) throw new Error(`not a channel argument: ${value}`);
  return Number(match[1]);
}
