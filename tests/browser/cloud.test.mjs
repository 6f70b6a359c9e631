import assert from "node:assert/strict";
import { test } from "node:test";
import { builtServicePort, startCloudService } from "../doubles/cloud-service.mjs";
import { openPage } from "./lib/harness.mjs";

// The built page knows its service origins from the build; the test build points them at
// loopback ports where these tests start the local stand-in of the services.
const webPort = builtServicePort("VITE_VORNTEXT_WEB_SERVICE");
const translationPort = builtServicePort("VITE_VORNTEXT_TRANSLATION_SERVICE");
const skip =
  webPort && translationPort
    ? false
    : "the page was not built against the local cloud services (./scripts/test.sh does that)";

const WARNING = "\u26A0\uFE0F";

async function openWorkspace() {
  const app = await openPage({
    hostHandlers: { get_secure_key: () => "dv_live_good" },
    storage: { vorntext_onboarded: "true" },
  });
  const { page } = app;
  const output = page.getByRole("textbox", { name: "Formatted Output" });
  return {
    app,
    page,
    async outputBecomes(text) {
      const deadline = Date.now() + 10_000;
      let shown = await output.inputValue();
      while (shown !== text && Date.now() < deadline) {
        await new Promise((resolve) => setTimeout(resolve, 50));
        shown = await output.inputValue();
      }
      assert.equal(shown, text);
    },
    async pickTool(label) {
      await page.locator(".custom-dropdown-selected").click();
      await page.getByRole("option", { name: label }).click();
    },
  };
}

test(
  "the cloud tools reach the services across origins and show their replies",
  { timeout: 90_000, skip },
  async () => {
    const web = await startCloudService({ port: webPort });
    const translation = await startCloudService({ port: translationPort });
    const { app, page, outputBecomes, pickTool } = await openWorkspace();
    try {
      await page.locator(".toggle-container .toggle-slider").click();
      await page.getByRole("textbox", { name: "Original Text" }).fill("hello there");
      await outputBecomes("[improve] hello there");

      const [lookup] = web.requests("profile");
      assert.equal(lookup.headers.authorization, "Bearer dv_live_good");
      const [rephrase] = web.requests("rephrase");
      assert.equal(rephrase.origin, app.origin);
      assert.equal(rephrase.headers["content-type"], "application/json");
      assert.equal(rephrase.body, '{"text":"hello there","type":"improve"}');
      // The key header makes the browser ask first; the double's grant lets the request through.
      assert.ok(
        web.allRequests().some((r) => r.method === "OPTIONS" && r.route === "rephrase"),
        "no preflight before the rephrase request",
      );

      await pickTool(/Universal Translator/);
      await outputBecomes("[spa_Latn] hello there");
      await page.getByRole("button", { name: /French/ }).click();
      await outputBecomes("[fra_Latn] hello there");
      assert.deepEqual(
        translation.requests("translate").map((r) => JSON.parse(r.body).tgt_lang),
        ["spa_Latn", "fra_Latn"],
      );

      await pickTool(/Neural AI Detector/);
      await outputBecomes("\u{1F916} AI Probability: 12.5%\n\u{1F9D1} Human Probability: 87.5%");
      assert.deepEqual(app.consoleErrors(), []);
    } finally {
      await app.close();
      await web.close();
      await translation.close();
    }
  },
);

test(
  "a service that refuses the page's origin counts as no answer",
  { timeout: 90_000, skip },
  async () => {
    const web = await startCloudService({ port: webPort, allowOrigin: () => false });
    const translation = await startCloudService({ port: translationPort });
    const { app, page, outputBecomes, pickTool } = await openWorkspace();
    try {
      await page.locator(".toggle-container .toggle-slider").click();
      await page.getByRole("textbox", { name: "Original Text" }).fill("hello");
      await outputBecomes(
        `${WARNING} Network Error: Could not connect to DeroDiv Cloud. Please check your internet connection.`,
      );
      await pickTool(/Neural AI Detector/);
      await outputBecomes(`${WARNING} Network Error.`);
    } finally {
      await app.close();
      await web.close();
      await translation.close();
    }
  },
);

test(
  "requests that never answer do not stop a newer run from going out",
  { timeout: 90_000, skip },
  async () => {
    const web = await startCloudService({ port: webPort });
    const translation = await startCloudService({ port: translationPort });
    // More silent requests than a browser keeps connections open to one host.
    const silent = 7;
    for (let i = 0; i < silent; i += 1) {
      translation.script("translate", { until: new Promise(() => undefined) });
    }
    const { app, page, outputBecomes, pickTool } = await openWorkspace();
    try {
      await page.locator(".toggle-container .toggle-slider").click();
      await pickTool(/Universal Translator/);
      const input = page.getByRole("textbox", { name: "Original Text" });
      for (let i = 1; i <= silent; i += 1) {
        await input.fill(`text ${i}`);
        await outputBecomes("Translating via NLLB Neural Engine...");
        const deadline = Date.now() + 10_000;
        while (translation.requests("translate").length < i && Date.now() < deadline) {
          await new Promise((resolve) => setTimeout(resolve, 50));
        }
        assert.equal(translation.requests("translate").length, i, `request ${i} never went out`);
      }
      await input.fill("the last text");
      await outputBecomes("[spa_Latn] the last text");
      const requests = translation.requests("translate");
      assert.deepEqual(
        requests.map((r) => r.cancelled),
        [...Array(silent).fill(true), false],
      );
    } finally {
      await app.close();
      await web.close();
      await translation.close();
    }
  },
);
