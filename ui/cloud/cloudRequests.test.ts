import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import {
  refusedOrigin,
  startCloudService,
  type CloudService,
  type ScriptedReply,
} from "../../tests/doubles/cloud-service.mjs";

type CloudModules = typeof import("./cloudRequests") & typeof import("./runCloudTool");

// The service origins are fixed when the page is built; each load stands for one build.
async function loadCloud(web: string, translation: string): Promise<CloudModules> {
  vi.stubEnv("VITE_VORNTEXT_WEB_SERVICE", web);
  vi.stubEnv("VITE_VORNTEXT_TRANSLATION_SERVICE", translation);
  vi.resetModules();
  const requests = await import("./cloudRequests");
  const run = await import("./runCloudTool");
  vi.unstubAllEnvs();
  return { ...requests, ...run };
}

let web: CloudService;
let translation: CloudService;
let cloud: CloudModules;

beforeAll(async () => {
  web = await startCloudService();
  translation = await startCloudService();
  cloud = await loadCloud(web.origin, translation.origin);
});

afterAll(async () => {
  await web.close();
  await translation.close();
});

beforeEach(() => {
  web.reset();
  translation.reset();
});

const KEY = "dv_live_good";

// The pipeline's side of a run, reduced to what the cloud path reads and writes.
function workspace() {
  const state = { outputText: "", isProcessing: false, latestRun: 0, writes: [] as string[] };
  const writers = {
    setOutputText: (text: string) => {
      state.outputText = text;
      state.writes.push(`output:${text}`);
    },
    setIsProcessing: (on: boolean) => {
      state.isProcessing = on;
      state.writes.push(`processing:${on}`);
    },
  };
  const start = (activeTool: string, inputText: string, activeModifier: string, apiKey: string) => {
    state.latestRun += 1;
    const runNumber = state.latestRun;
    return cloud.runCloudTool({
      activeTool,
      inputText,
      activeModifier,
      apiKey,
      runNumber,
      isLatestRun: () => runNumber === state.latestRun,
      ...writers,
    });
  };
  // A local run or an emptied input: supersedes everything and leaves the mark off.
  const otherRun = (output: string) => {
    state.latestRun += 1;
    writers.setOutputText(output);
    writers.setIsProcessing(false);
  };
  return { state, start, otherRun };
}

function deferred() {
  let release: () => void = () => undefined;
  const promise = new Promise<void>((resolve) => (release = resolve));
  return { promise, release };
}

async function until(check: () => boolean) {
  await vi.waitFor(() => expect(check()).toBe(true), { timeout: 2000, interval: 5 });
}

describe("requests on the wire", () => {
  it.each([
    {
      tool: "cloud_rephrase",
      service: () => web,
      path: "/api/vorntext/rephrase",
      body: '{"text":"Hello \\"world\\"\\n\u00e9\u{1F600}","type":"improve"}',
      authorization: "Bearer dv_live_good",
    },
    {
      tool: "cloud_detect",
      service: () => web,
      path: "/api/ai-detect",
      body: '{"text":"Hello \\"world\\"\\n\u00e9\u{1F600}"}',
      authorization: undefined,
    },
    {
      tool: "cloud_translate",
      service: () => translation,
      path: "/translate",
      body: '{"text":"Hello \\"world\\"\\n\u00e9\u{1F600}","src_lang":"eng_Latn","tgt_lang":"spa_Latn"}',
      authorization: undefined,
    },
  ])(
    "$tool posts its exact body and headers",
    async ({ tool, service, path, body, authorization }) => {
      await workspace().start(tool, 'Hello "world"\n\u00e9\u{1F600}', "improve", KEY);
      const sent = service().requests();
      expect(sent).toHaveLength(1);
      expect(sent[0].method).toBe("POST");
      expect(sent[0].path).toBe(path);
      expect(sent[0].body).toBe(body);
      expect(sent[0].headers["content-type"]).toBe("application/json");
      expect(sent[0].headers.authorization).toBe(authorization);
      const other = service() === web ? translation : web;
      expect(other.requests()).toHaveLength(0);
    },
  );

  // (HTTP drops blanks at the end of a header value; those inside it are kept.)
  it("sends the key as stored, untrimmed", async () => {
    await cloud.rephraseText("x", "improve", " key with blanks");
    expect(web.requests("rephrase")[0].headers.authorization).toBe("Bearer  key with blanks");
  });

  it("sends input made only of blanks unchanged", async () => {
    await workspace().start("cloud_translate", "   ", "fra_Latn", "");
    expect(translation.requests("translate")[0].body).toBe(
      '{"text":"   ","src_lang":"eng_Latn","tgt_lang":"fra_Latn"}',
    );
  });

  it("sends a language code chosen in the translation row as the rephrase style", async () => {
    await workspace().start("cloud_rephrase", "Hi", "deu_Latn", KEY);
    expect(web.requests("rephrase")[0].body).toBe('{"text":"Hi","type":"deu_Latn"}');
  });

  it.each([
    ["spa_Latn", "spa_Latn"],
    ["fra_Latn", "fra_Latn"],
    ["deu_Latn", "deu_Latn"],
    ["ita_Latn", "ita_Latn"],
    ["zho_Hans", "zho_Hans"],
    ["jpn_Jpan", "spa_Latn"],
    ["hin_Deva", "spa_Latn"],
    ["por_Latn", "spa_Latn"],
    ["professional", "spa_Latn"],
  ])("translation with the modifier %s asks for %s", async (modifier, target) => {
    await cloud.translateText("Hi", modifier);
    expect(JSON.parse(translation.requests("translate")[0].body).tgt_lang).toBe(target);
  });

  it("detection and translation need no key; rephrasing without one sends nothing", async () => {
    const { state, start } = workspace();
    await start("cloud_rephrase", "Hi", "improve", "");
    expect(state.outputText).toBe(
      "\u26A0\uFE0F Missing API Key. Please open Settings (gear icon) to add your DeroDiv API Key.",
    );
    expect(state.writes).not.toContain("processing:true");
    expect(state.isProcessing).toBe(false);
    expect(web.allRequests()).toHaveLength(0);

    await start("cloud_detect", "Hi", "improve", "");
    await start("cloud_translate", "Hi", "improve", "");
    expect(web.requests("detect")).toHaveLength(1);
    expect(translation.requests("translate")).toHaveLength(1);
  });

  it("an unknown cloud id sends nothing and passes the text through", async () => {
    const { state, start } = workspace();
    await start("cloud_summarize", "some text", "improve", KEY);
    expect(state.writes).toEqual(["processing:true", "processing:false", "output:some text"]);
    expect(web.allRequests()).toHaveLength(0);
    expect(translation.allRequests()).toHaveLength(0);
  });
});

describe("replies become the output text", () => {
  const W = "\u26A0\uFE0F";
  const rows: {
    name: string;
    tool: string;
    reply: ScriptedReply;
    output: string;
  }[] = [
    {
      name: "rephrase result",
      tool: "cloud_rephrase",
      reply: { body: { result: "Better.", rephrased: "No." } },
      output: "Better.",
    },
    {
      name: "rephrase: empty result, rephrased",
      tool: "cloud_rephrase",
      reply: { body: { result: "", rephrased: "Also better." } },
      output: "Also better.",
    },
    {
      name: "rephrase {}",
      tool: "cloud_rephrase",
      reply: { body: {} },
      output: "Text rephrased successfully.",
    },
    {
      name: "rephrase 201 is success",
      tool: "cloud_rephrase",
      reply: { status: 201, body: { result: "Made." } },
      output: "Made.",
    },
    {
      name: "rephrase 401",
      tool: "cloud_rephrase",
      reply: { status: 401, reason: "Unauthorized", body: {} },
      output: `${W} Unauthorized: Your API Key is invalid or has been revoked.`,
    },
    {
      name: "rephrase 500 with reason",
      tool: "cloud_rephrase",
      reply: { status: 500, reason: "Model Overloaded", body: {} },
      output: `${W} Cloud Error: Model Overloaded`,
    },
    {
      name: "rephrase 500 without reason",
      tool: "cloud_rephrase",
      reply: { status: 500, reason: "", body: {} },
      output: `${W} Cloud Error: `,
    },
    {
      name: "rephrase 403",
      tool: "cloud_rephrase",
      reply: { status: 403, reason: "Forbidden", body: { result: "ignored" } },
      output: `${W} Cloud Error: Forbidden`,
    },
    {
      name: "rephrase not JSON",
      tool: "cloud_rephrase",
      reply: { body: "<html>oops</html>" },
      output: `${W} Network Error: Could not connect to DeroDiv Cloud. Please check your internet connection.`,
    },
    {
      name: "rephrase JSON null",
      tool: "cloud_rephrase",
      reply: { body: "null" },
      output: `${W} Network Error: Could not connect to DeroDiv Cloud. Please check your internet connection.`,
    },
    {
      name: "rephrase dropped connection",
      tool: "cloud_rephrase",
      reply: { destroy: true },
      output: `${W} Network Error: Could not connect to DeroDiv Cloud. Please check your internet connection.`,
    },
    {
      name: "detect error wins over probabilities",
      tool: "cloud_detect",
      reply: { body: { error: "Text too short", aiProb: 10, humanProb: 90 } },
      output: `${W} Text too short`,
    },
    {
      name: "detect probabilities",
      tool: "cloud_detect",
      reply: { body: { error: "", aiProb: 73.25, humanProb: 26.75 } },
      output: "\u{1F916} AI Probability: 73.25%\n\u{1F9D1} Human Probability: 26.75%",
    },
    {
      name: "detect tiny probabilities stay in plain decimal form",
      tool: "cloud_detect",
      reply: { body: '{"error":"","aiProb":0.0000001,"humanProb":99.9999999}' },
      output: "\u{1F916} AI Probability: 0.0000001%\n\u{1F9D1} Human Probability: 99.9999999%",
    },
    {
      name: "detect 500",
      tool: "cloud_detect",
      reply: { status: 500, reason: "Oops", body: { error: "x" } },
      output: `${W} Neural analysis failed.`,
    },
    {
      name: "detect 401",
      tool: "cloud_detect",
      reply: { status: 401, body: {} },
      output: `${W} Neural analysis failed.`,
    },
    {
      name: "detect not JSON",
      tool: "cloud_detect",
      reply: { body: "not json" },
      output: `${W} Network Error.`,
    },
    {
      name: "translate translated",
      tool: "cloud_translate",
      reply: { body: { translated: "Hola" } },
      output: "Hola",
    },
    {
      name: "translate without translated",
      tool: "cloud_translate",
      reply: { body: { text: "Hola" } },
      output: "Translation error.",
    },
    {
      name: "translate empty translated",
      tool: "cloud_translate",
      reply: { body: { translated: "" } },
      output: "Translation error.",
    },
    {
      name: "translate 503",
      tool: "cloud_translate",
      reply: { status: 503, reason: "Service Unavailable", body: {} },
      output: `${W} Translation Engine unavailable.`,
    },
    {
      name: "translate not JSON",
      tool: "cloud_translate",
      reply: { body: "" },
      output: `${W} Network Error connecting to translation engine.`,
    },
  ];

  it.each(rows)("$name", async ({ tool, reply, output }) => {
    (tool === "cloud_translate" ? translation : web).script(
      tool === "cloud_rephrase" ? "rephrase" : tool === "cloud_detect" ? "detect" : "translate",
      reply,
    );
    const { state, start } = workspace();
    await start(tool, "Some text", "improve", KEY);
    expect(state.outputText).toBe(output);
    expect(state.isProcessing).toBe(false);
  });

  it("a refused connection gives each request's network-error text", async () => {
    const nowhere = await refusedOrigin();
    const offline = await loadCloud(nowhere, nowhere);
    await expect(offline.rephraseText("Hi", "improve", KEY)).resolves.toBe(
      `${W} Network Error: Could not connect to DeroDiv Cloud. Please check your internet connection.`,
    );
    await expect(offline.detectAiText("Hi")).resolves.toBe(`${W} Network Error.`);
    await expect(offline.translateText("Hi", "fra_Latn")).resolves.toBe(
      `${W} Network Error connecting to translation engine.`,
    );
  });

  it("shows the waiting text and the mark until the reply is in", async () => {
    const gate = deferred();
    web.script("detect", { until: gate.promise, body: { aiProb: 1, humanProb: 99 } });
    const { state, start } = workspace();
    const done = start("cloud_detect", "Some text", "improve", KEY);
    expect(state.outputText).toBe("Analyzing text with Neural Engine...");
    expect(state.isProcessing).toBe(true);
    await until(() => web.requests("detect").length === 1);
    gate.release();
    await done;
    expect(state.outputText).toBe("\u{1F916} AI Probability: 1%\n\u{1F9D1} Human Probability: 99%");
    expect(state.isProcessing).toBe(false);
  });
});

describe("replies too large to show", () => {
  const tooLarge = "\u26A0\uFE0F Reply too large: VornText works on texts up to 512 KB.";
  const tools = [
    { tool: "cloud_rephrase", route: "rephrase" as const, field: "result" },
    { tool: "cloud_detect", route: "detect" as const, field: "error" },
    { tool: "cloud_translate", route: "translate" as const, field: "translated" },
  ];
  const serviceOf = (route: string) => (route === "translate" ? translation : web);

  it.each(tools)("$tool: a 50 MB reply is refused unread", async ({ tool, route, field }) => {
    serviceOf(route).script(route, { body: `{"${field}":"${"a".repeat(50 * 1024 * 1024)}"}` });
    const { state, start } = workspace();
    await start(tool, "Some text", "fra_Latn", KEY);
    expect(state.outputText).toBe(tooLarge);
    expect(state.isProcessing).toBe(false);
  });

  it.each(tools)(
    "$tool: a reply that never ends is refused, and its connection closed",
    async ({ tool, route }) => {
      serviceOf(route).script(route, { endless: true });
      const { state, start } = workspace();
      await start(tool, "Some text", "fra_Latn", KEY);
      expect(state.outputText).toBe(tooLarge);
      expect(state.isProcessing).toBe(false);
      await until(() => serviceOf(route).requests(route)[0]?.cancelled === true);
    },
  );

  it("a text of 512 KB is shown; one byte more is refused", async () => {
    const fits = "\u05D0".repeat(262143) + "ab";
    web.script("rephrase", { body: { result: fits } }, { body: { result: fits + "c" } });
    const { state, start } = workspace();
    await start("cloud_rephrase", "Some text", "improve", KEY);
    expect(state.outputText).toBe(fits);
    await start("cloud_rephrase", "Some text", "improve", KEY);
    expect(state.outputText).toBe(tooLarge);
  });

  it("a text of 512 KB written as JSON escapes (1.5 MB on the wire) is shown", async () => {
    const fits = "\u4E2D".repeat(174762) + "ab";
    const escaped = fits.replace(/\u4E2D/g, "\\u4e2d");
    translation.script("translate", { body: `{"translated":"${escaped}"}` });
    const { state, start } = workspace();
    await start("cloud_translate", "Some text", "fra_Latn", KEY);
    expect(state.outputText).toBe(fits);
  });
});

describe("requests that never answer", () => {
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each([
    [
      "cloud_rephrase",
      "rephrase",
      "\u26A0\uFE0F Network Error: Could not connect to DeroDiv Cloud. Please check your internet connection.",
    ],
    ["cloud_detect", "detect", "\u26A0\uFE0F Network Error."],
    [
      "cloud_translate",
      "translate",
      "\u26A0\uFE0F Network Error connecting to translation engine.",
    ],
  ] as const)(
    "%s: after 30 s the network-error text shows and the mark is off",
    async (tool, route, network) => {
      const service = route === "translate" ? translation : web;
      service.script(route, { until: new Promise(() => undefined) });
      vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
      const { state, start } = workspace();
      const done = start(tool, "Some text", "fra_Latn", KEY);
      await until(() => service.requests(route).length === 1);
      await vi.advanceTimersByTimeAsync(28_000);
      expect(state.isProcessing).toBe(true);
      await vi.advanceTimersByTimeAsync(2_000);
      await done;
      expect(state.outputText).toBe(network);
      expect(state.isProcessing).toBe(false);
      await until(() => service.requests(route)[0].cancelled);
    },
  );
});

describe("only the latest run's reply is applied", () => {
  it("an older reply arriving first is dropped and the mark stays until the newer one", async () => {
    const older = deferred();
    const newer = deferred();
    web.script(
      "rephrase",
      { until: older.promise, body: { result: "old text, rephrased" } },
      { until: newer.promise, body: { result: "new text, rephrased" } },
    );
    const { state, start } = workspace();
    const first = start("cloud_rephrase", "old text", "improve", KEY);
    await until(() => web.requests("rephrase").length === 1);
    const second = start("cloud_rephrase", "new text", "improve", KEY);
    await until(() => web.requests("rephrase").length === 2);

    older.release();
    await first;
    expect(state.outputText).toBe("Loading cloud AI rephraser...");
    expect(state.isProcessing).toBe(true);

    newer.release();
    await second;
    expect(state.outputText).toBe("new text, rephrased");
    expect(state.isProcessing).toBe(false);
  });

  it("an older reply arriving last changes nothing", async () => {
    const older = deferred();
    web.script(
      "rephrase",
      { until: older.promise, body: { result: "stale" } },
      { body: { result: "fresh" } },
    );
    const { state, start } = workspace();
    const first = start("cloud_rephrase", "a", "improve", KEY);
    await until(() => web.requests("rephrase").length === 1);
    await start("cloud_rephrase", "a", "witty", KEY);
    expect(state.outputText).toBe("fresh");
    older.release();
    await first;
    expect(state.outputText).toBe("fresh");
    expect(state.isProcessing).toBe(false);
  });

  it("a reply after a switch to a local tool is dropped and the mark stays off", async () => {
    const gate = deferred();
    translation.script("translate", { until: gate.promise, body: { translated: "Hola" } });
    const { state, start, otherRun } = workspace();
    const pending = start("cloud_translate", "Hello", "spa_Latn", "");
    await until(() => translation.requests("translate").length === 1);
    otherRun("HELLO");
    gate.release();
    await pending;
    expect(state.outputText).toBe("HELLO");
    expect(state.isProcessing).toBe(false);
  });

  it("a missing-key run supersedes a pending request and clears the mark", async () => {
    const gate = deferred();
    web.script("detect", { until: gate.promise, body: { aiProb: 1, humanProb: 99 } });
    const { state, start } = workspace();
    const pending = start("cloud_detect", "Hello", "improve", "");
    await until(() => web.requests("detect").length === 1);
    await start("cloud_rephrase", "Hello", "improve", "");
    expect(state.isProcessing).toBe(false);
    gate.release();
    await pending;
    expect(state.outputText).toMatch(/^\u26A0\uFE0F Missing API Key/);
    expect(state.isProcessing).toBe(false);
  });
});

describe("service origins", () => {
  it.each([
    ["https://cloud.example.com", "https://cloud.example.com"],
    ["https://cloud.example.com/", "https://cloud.example.com"],
    ["https://cloud.example.com:8443", "https://cloud.example.com:8443"],
    ["http://127.0.0.1:4000", "http://127.0.0.1:4000"],
    ["http://localhost:4000/", "http://localhost:4000"],
    ["http://[::1]:4000", "http://[::1]:4000"],
    ["", "https://fallback.example"],
  ])("%j is used as %j", async (value, origin) => {
    const { serviceOrigin } = await import("./serviceOrigin");
    expect(serviceOrigin("VITE_X", value, "https://fallback.example")).toBe(origin);
  });

  it.each([
    "http://cloud.example.com",
    "http://10.0.0.2:4000",
    "ftp://cloud.example.com",
    "cloud.example.com",
    "https://cloud.example.com/api",
    "https://cloud.example.com?x=1",
    "https://cloud.example.com/#top",
    "https://user:pw@cloud.example.com",
    "javascript:alert(1)",
  ])("%j is refused", async (value) => {
    const { serviceOrigin } = await import("./serviceOrigin");
    expect(() => serviceOrigin("VITE_X", value, "https://fallback.example")).toThrow(/VITE_X/);
  });

  it("a page loaded with a bad setting refuses to start rather than send over plain http", async () => {
    await expect(loadCloud("http://cloud.example.com", "https://t.example")).rejects.toThrow(
      /VITE_VORNTEXT_WEB_SERVICE/,
    );
  });
});
