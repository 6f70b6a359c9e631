// A stand-in for the maker's web service and the hosted translation endpoint, for tests only.
// It listens on 127.0.0.1 (a free port unless told), answers the four routes the page calls with the same
// request and reply shapes as the real services, sends the CORS headers the page's origins need,
// records every request it gets, and lets a test script the next replies of a route.
//
//   const service = await startCloudService({ keys: { dv_live_good: { name, avatar_url } }, port });
//   service.origin                       // "http://127.0.0.1:PORT"
//   service.script("rephrase", { status: 500, reason: "", body: "..." , delay: 50 });
//   service.requests("rephrase")         // [{ method, path, headers, rawHeaders, body, origin,
//                                        //    cancelled }]
//   await service.close();
//
// A scripted reply: { status = 200, reason (the status line's phrase; "" sends none), body (a
// string is sent as is, anything else as its JSON text), delay (ms before answering), until (a
// promise the reply waits for; one that never settles is a reply that never comes), destroy (drop
// the connection instead), endless (after the status line, a body that never ends: the start of
// a JSON text, then 64 KB chunks of letters for as long as the client reads), headers }. Scripted
// replies are used once each, in order; without one a route answers as the real service would.
// A recorded request's `cancelled` turns true when the client closes the connection before the
// reply is sent (a request the page aborted).

import http from "node:http";

export const routes = {
  profile: { method: "GET", path: "/api/dorivud/me" },
  rephrase: { method: "POST", path: "/api/vorntext/rephrase" },
  detect: { method: "POST", path: "/api/ai-detect" },
  translate: { method: "POST", path: "/translate" },
};

const defaultKeys = {
  dv_live_good: { name: "Ada Lovelace", avatar_url: "https://avatars.example.test/ada.png" },
};

// The program's own scheme, and pages served from a loopback web server (the browser tests).
function originAllowed(origin) {
  if (origin === "vorntext://localhost") return true;
  try {
    const url = new URL(origin);
    return (
      (url.protocol === "http:" || url.protocol === "https:") &&
      ["127.0.0.1", "localhost", "[::1]"].includes(url.hostname)
    );
  } catch {
    return false;
  }
}

function routeOf(method, path) {
  for (const [name, route] of Object.entries(routes)) {
    if (route.path === path && (method === route.method || method === "OPTIONS")) return name;
  }
  return undefined;
}

function bearerKey(headers) {
  const value = headers.authorization;
  return typeof value === "string" && value.startsWith("Bearer ") ? value.slice(7) : undefined;
}

function parseJson(text) {
  try {
    return JSON.parse(text);
  } catch {
    return undefined;
  }
}

// What the real services answer when no reply is scripted.
function contractReply(route, request, keys) {
  const body = parseJson(request.body);
  switch (route) {
    case "profile": {
      const user = keys[bearerKey(request.headers) ?? ""];
      return user ? { body: { user } } : { status: 401, reason: "Unauthorized", body: {} };
    }
    case "rephrase": {
      if (!keys[bearerKey(request.headers) ?? ""]) {
        return { status: 401, reason: "Unauthorized", body: { error: "Invalid API key" } };
      }
      return { body: { result: `[${body?.type}] ${body?.text}` } };
    }
    case "detect":
      return { body: { aiProb: 12.5, humanProb: 87.5 } };
    case "translate":
      return { body: { translated: `[${body?.tgt_lang}] ${body?.text}` } };
    default:
      return { status: 404, reason: "Not Found", body: {} };
  }
}

// Chunks go out as fast as the client takes them, and stop when it closes the connection.
function writeEndless(res, status, headers) {
  res.writeHead(status, headers);
  const chunk = "a".repeat(64 * 1024);
  res.write('{"result":"');
  const pump = () => {
    while (!res.destroyed && res.write(chunk));
    if (!res.destroyed) res.once("drain", pump);
  };
  pump();
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

export async function startCloudService({
  keys = defaultKeys,
  allowOrigin = originAllowed,
  port: wantedPort = 0,
} = {}) {
  const recorded = [];
  const scripted = new Map();

  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on("data", (chunk) => chunks.push(chunk));
    req.on("end", () => {
      void answer(req, res, Buffer.concat(chunks).toString("utf8"));
    });
  });

  async function answer(req, res, body) {
    const url = new URL(req.url, "http://127.0.0.1");
    const route = routeOf(req.method, url.pathname);
    const origin = req.headers.origin;
    const request = {
      route,
      method: req.method,
      path: url.pathname + url.search,
      headers: { ...req.headers },
      rawHeaders: [...req.rawHeaders],
      body,
      origin,
      cancelled: false,
    };
    recorded.push(request);
    res.on("close", () => {
      if (!res.writableEnded) request.cancelled = true;
    });

    const cors = {};
    if (typeof origin === "string" && allowOrigin(origin)) {
      cors["Access-Control-Allow-Origin"] = origin;
      cors["Vary"] = "Origin";
    }
    if (req.method === "OPTIONS") {
      if (cors["Access-Control-Allow-Origin"]) {
        cors["Access-Control-Allow-Methods"] = "GET, POST, OPTIONS";
        cors["Access-Control-Allow-Headers"] = "Authorization, Content-Type";
        cors["Access-Control-Max-Age"] = "600";
      }
      res.writeHead(204, cors);
      res.end();
      return;
    }

    const queue = route ? scripted.get(route) : undefined;
    const reply = queue && queue.length > 0 ? queue.shift() : contractReply(route, request, keys);
    if (reply.delay) await sleep(reply.delay);
    if (reply.until) await reply.until;
    if (reply.destroy) {
      req.socket.destroy();
      return;
    }
    if (res.destroyed) return;
    const status = reply.status ?? 200;
    if (reply.endless) {
      writeEndless(res, status, { "Content-Type": "application/json; charset=utf-8", ...cors });
      return;
    }
    const text = typeof reply.body === "string" ? reply.body : JSON.stringify(reply.body ?? {});
    const headers = {
      "Content-Type": "application/json; charset=utf-8",
      ...cors,
      ...(reply.headers ?? {}),
    };
    if (reply.reason === undefined) res.writeHead(status, headers);
    else res.writeHead(status, reply.reason, headers);
    res.end(text);
  }

  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(wantedPort, "127.0.0.1", resolve);
  });
  const { port } = server.address();

  return {
    port,
    origin: `http://127.0.0.1:${port}`,
    /** Queues replies for a route ("profile", "rephrase", "detect", "translate"). */
    script(route, ...replies) {
      if (!routes[route]) throw new Error(`unknown route ${route}`);
      const queue = scripted.get(route) ?? [];
      queue.push(...replies);
      scripted.set(route, queue);
    },
    /** Recorded requests other than CORS preflights, of one route or of all. */
    requests(route) {
      return recorded.filter((r) => r.method !== "OPTIONS" && (!route || r.route === route));
    },
    /** Every recorded request, preflights included. */
    allRequests() {
      return [...recorded];
    },
    reset() {
      recorded.length = 0;
      scripted.clear();
    },
    close() {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(() => resolve()));
    },
  };
}

/**
 * The port of the loopback origin that the built page was given in the environment variable
 * `variable` (VITE_VORNTEXT_WEB_SERVICE or VITE_VORNTEXT_TRANSLATION_SERVICE), or undefined when
 * the page was not built against a local double.
 */
export function builtServicePort(variable) {
  const value = process.env[variable];
  if (!value) return undefined;
  const url = new URL(value);
  if (url.protocol !== "http:" || url.hostname !== "127.0.0.1" || !url.port) return undefined;
  return Number(url.port);
}

/** An address on 127.0.0.1 where nothing listens (a refused connection). */
export async function refusedOrigin() {
  const server = http.createServer();
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return `http://127.0.0.1:${port}`;
}
