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
