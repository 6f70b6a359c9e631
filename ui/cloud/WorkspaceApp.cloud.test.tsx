// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startCloudService, type CloudService } from "../../tests/doubles/cloud-service.mjs";

// The whole page as far as the cloud goes: the real workspace, pipeline and bridge module, a
// host that keeps one credential entry, and the local stand-in of the services.
let web: CloudService;
let translation: CloudService;
let WorkspaceApp: (typeof import("../workspace/WorkspaceApp"))["default"];
const host = {
  stored: undefined as string | undefined,
  saveFails: undefined as string | undefined,
  calls: [] as string[],
  saved: [] as unknown[],
};

beforeAll(async () => {
  web = await startCloudService();
  translation = await startCloudService();
  window.webkit = {
    messageHandlers: {
      vorntext: {
        postMessage: async (message: string) => {
          const { cmd, args } = JSON.parse(message) as {
            cmd: string;
            args: Record<string, unknown>;
          };
          host.calls.push(cmd);
          if (cmd === "save_secure_key") {
            host.saved.push(args.key);
            if (host.saveFails) throw new Error(host.saveFails);
            return "";
          }
          if (cmd !== "get_secure_key") return "";
          if (host.stored === undefined) {
            throw new Error("No matching entry found in secure storage");
          }
          return JSON.stringify(host.stored);
        },
      },
    },
  };
  vi.stubEnv("VITE_VORNTEXT_WEB_SERVICE", web.origin);
  vi.stubEnv("VITE_VORNTEXT_TRANSLATION_SERVICE", translation.origin);
  vi.resetModules();
  WorkspaceApp = (await import("../workspace/WorkspaceApp")).default;
  vi.unstubAllEnvs();
});

afterAll(async () => {
  await web.close();
  await translation.close();
});

beforeEach(() => {
  web.reset();
  translation.reset();
  host.calls = [];
  host.saved = [];
  host.saveFails = undefined;
  vi.spyOn(console, "log").mockImplementation(() => undefined);
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const input = () => screen.getByRole("textbox", { name: "Original Text" }) as HTMLTextAreaElement;
const output = () =>
  screen.getByRole("textbox", { name: "Formatted Output" }) as HTMLTextAreaElement;

async function outputBecomes(text: string) {
  await waitFor(() => expect(output().value).toBe(text), { timeout: 3000 });
}

describe("workspace with the cloud client", () => {
  it("restores the stored key at start and rephrases with it", async () => {
    host.stored = "dv_live_good";
    render(<WorkspaceApp />);
    await waitFor(() => expect(web.requests("profile")).toHaveLength(1));
    expect(host.calls[0]).toBe("get_secure_key");
    expect(web.requests("profile")[0].headers.authorization).toBe("Bearer dv_live_good");

    fireEvent.click(screen.getByRole("checkbox"));
    fireEvent.change(input(), { target: { value: "hello there" } });
    await outputBecomes("[improve] hello there");
    expect(web.requests("rephrase")).toHaveLength(1);
    expect(web.requests("rephrase")[0].headers.authorization).toBe("Bearer dv_live_good");

    fireEvent.click(screen.getByRole("button", { name: /Witty/ }));
    await outputBecomes("[witty] hello there");
    expect(web.requests("rephrase").map((r) => r.body)).toEqual([
      '{"text":"hello there","type":"improve"}',
      '{"text":"hello there","type":"witty"}',
    ]);
  });

  it("without a stored key, rephrasing shows the missing-key text and sends nothing", async () => {
    host.stored = undefined;
    render(<WorkspaceApp />);
    fireEvent.click(screen.getByRole("checkbox"));
    fireEvent.change(input(), { target: { value: "hello" } });
    await outputBecomes(
      "\u26A0\uFE0F Missing API Key. Please open Settings (gear icon) to add your DeroDiv API Key.",
    );
    expect(web.allRequests()).toHaveLength(0);
  });

  it("Connect Key in the preferences saves the field as typed, warns when that fails, and uses it", async () => {
    host.stored = undefined;
    host.saveFails = "Cannot create an item in a locked collection";
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => undefined);
    render(<WorkspaceApp />);
    fireEvent.click(screen.getByTitle("Preferences"));
    fireEvent.change(screen.getByLabelText("DoriVud API Key"), {
      target: { value: " dv_live_good " },
    });
    fireEvent.click(screen.getByRole("button", { name: "Connect Key" }));
    await waitFor(() => expect(host.saved).toEqual([" dv_live_good "]));
    await waitFor(() => expect(screen.getByText("Failed to secure API Key")).toBeTruthy());
    expect(consoleError).toHaveBeenCalledWith(
      "Failed to save secure key",
      "Cannot create an item in a locked collection",
    );

    // The typed key stays connected for this run: rephrasing sends it as it was typed.
    fireEvent.click(screen.getByRole("button", { name: "Close Preferences" }));
    fireEvent.click(screen.getByRole("checkbox"));
    fireEvent.change(input(), { target: { value: "hello" } });
    await waitFor(() => expect(web.requests("rephrase")).toHaveLength(1), { timeout: 3000 });
    // HTTP drops the blanks at the ends of a header value, not the one after "Bearer".
    expect(web.requests("rephrase")[0].headers.authorization).toBe("Bearer  dv_live_good");
  });

  it("a newer run cancels the request it supersedes", async () => {
    host.stored = undefined;
    translation.script("translate", { until: new Promise(() => undefined) });
    render(<WorkspaceApp />);
    fireEvent.click(screen.getByRole("checkbox"));
    fireEvent.click(screen.getByText("AI Rephraser"));
    fireEvent.click(screen.getByRole("option", { name: /Universal Translator/ }));
    fireEvent.change(input(), { target: { value: "first" } });
    await waitFor(() => expect(translation.requests("translate")).toHaveLength(1), {
      timeout: 3000,
    });
    await outputBecomes("Translating via NLLB Neural Engine...");

    fireEvent.change(input(), { target: { value: "second" } });
    await outputBecomes("[spa_Latn] second");
    const [first, second] = translation.requests("translate");
    expect(first.body).toContain('"first"');
    await waitFor(() => expect(first.cancelled).toBe(true));
    expect(second.cancelled).toBe(false);
  });
});

describe("Copy and Copy & Hide with a failure text in the output", () => {
  const notCopied = "Nothing copied: the output shows an error message, not a result.";
  const toast = () => document.querySelector(".toast-notification")?.textContent;
  const copyButton = () => screen.getByRole("button", { name: "Copy" });
  const copies = () =>
    host.calls.filter((cmd) => cmd === "plugin:clipboard-manager|write_text").length;

  async function runTool(label: string, key: string | undefined) {
    host.stored = key;
    render(<WorkspaceApp />);
    fireEvent.click(screen.getByRole("checkbox"));
    if (label !== "AI Rephraser") {
      fireEvent.click(screen.getByText("AI Rephraser"));
      fireEvent.click(screen.getByRole("option", { name: new RegExp(label) }));
    }
    if (key !== undefined) await waitFor(() => expect(host.calls).toContain("get_secure_key"));
    fireEvent.change(input(), { target: { value: "some text" } });
  }

  it.each([
    [
      "AI Rephraser",
      "dv_live_bad",
      null,
      "\u26A0\uFE0F Unauthorized: Your API Key is invalid or has been revoked.",
    ],
    [
      "AI Rephraser",
      "dv_live_good",
      { status: 500, reason: "Broken" },
      "\u26A0\uFE0F Cloud Error: Broken",
    ],
    [
      "AI Rephraser",
      "dv_live_good",
      { destroy: true },
      "\u26A0\uFE0F Network Error: Could not connect to DeroDiv Cloud. Please check your internet connection.",
    ],
    [
      "AI Rephraser",
      undefined,
      null,
      "\u26A0\uFE0F Missing API Key. Please open Settings (gear icon) to add your DeroDiv API Key.",
    ],
    [
      "Neural AI Detector",
      undefined,
      { body: { error: "Text too short" } },
      "\u26A0\uFE0F Text too short",
    ],
    ["Neural AI Detector", undefined, { status: 503 }, "\u26A0\uFE0F Neural analysis failed."],
    ["Neural AI Detector", undefined, { body: "not json" }, "\u26A0\uFE0F Network Error."],
    [
      "Universal Translator",
      undefined,
      { status: 502 },
      "\u26A0\uFE0F Translation Engine unavailable.",
    ],
    [
      "Universal Translator",
      undefined,
      { destroy: true },
      "\u26A0\uFE0F Network Error connecting to translation engine.",
    ],
    ["Universal Translator", undefined, { body: {} }, "Translation error."],
  ])("%s (key %s, reply %j): %s stays out of the clipboard", async (label, key, reply, shown) => {
    const route =
      label === "AI Rephraser"
        ? "rephrase"
        : label === "Neural AI Detector"
          ? "detect"
          : "translate";
    if (reply !== null) (route === "translate" ? translation : web).script(route, reply);
    await runTool(label, key);
    await outputBecomes(shown);

    fireEvent.click(copyButton());
    await waitFor(() => expect(toast()).toBe(notCopied));
    fireEvent.keyDown(input(), { key: "Enter", ctrlKey: true });
    // A copy would ask the host for the write at once; the hide only follows a write.
    await new Promise((settle) => setTimeout(settle, 0));
    expect(copies()).toBe(0);
    expect(toast()).toBe(notCopied);
  });

  it("a result of the same tool is copied and the window hides", async () => {
    await runTool("Neural AI Detector", undefined);
    await outputBecomes("\u{1F916} AI Probability: 12.5%\n\u{1F9D1} Human Probability: 87.5%");
    fireEvent.keyDown(input(), { key: "Enter", ctrlKey: true });
    await waitFor(() => expect(host.calls).toContain("plugin:window|hide"));
    expect(copies()).toBe(1);
  });
});
