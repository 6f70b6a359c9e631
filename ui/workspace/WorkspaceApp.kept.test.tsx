// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Channel } from "../host/core";

// A page whose web process ended is loaded again in the same window: the new page finds what the
// old one kept in the window's session storage. Here the second render stands for that page.
const host = vi.hoisted(() => ({
  calls: [] as { cmd: string; args: Record<string, unknown> }[],
  clipboard: undefined as string | undefined,
}));

vi.mock("../host/core", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../host/core")>()),
  invoke: async (cmd: string, args: Record<string, unknown> = {}) => {
    host.calls.push({ cmd, args });
    if (cmd === "get_secure_key") throw "No matching entry found in secure storage";
    if (cmd === "plugin:clipboard-manager|read_text") {
      if (host.clipboard === undefined) throw "The clipboard holds no text";
      return host.clipboard;
    }
    return undefined;
  },
}));

import WorkspaceApp from "./WorkspaceApp";

const input = () => screen.getByRole("textbox", { name: "Original Text" }) as HTMLTextAreaElement;
const output = () =>
  screen.getByRole("textbox", { name: "Formatted Output" }) as HTMLTextAreaElement;
const toast = () => document.querySelector(".toast-notification")?.textContent;
const restored = "VornText's page stopped and was reloaded: your text is back.";

async function flush(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

// The page ends and a new one is loaded in the same window.
async function reloadPage() {
  cleanup();
  render(<WorkspaceApp />);
  await flush();
}

beforeEach(() => {
  vi.useFakeTimers();
  host.calls.length = 0;
  host.clipboard = undefined;
  localStorage.clear();
  sessionStorage.clear();
  localStorage.setItem("vorntext_onboarded", "true");
  vi.spyOn(console, "log").mockImplementation(() => undefined);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("texts that outlive the page", () => {
  it("input and tool come back in a reloaded page, with a notice, and the tool runs again", async () => {
    render(<WorkspaceApp />);
    await flush();
    expect(toast()).toBe("");
    fireEvent.click(document.querySelector(".custom-dropdown-selected") as HTMLElement);
    fireEvent.click(screen.getByText("snake_case"));
    fireEvent.change(input(), { target: { value: "Hello Big World" } });
    await flush(50);
    expect(output().value).toBe("hello_big_world");
    await flush(300);

    await reloadPage();
    expect(input().value).toBe("Hello Big World");
    await flush(50);
    expect(output().value).toBe("hello_big_world");
    expect(document.querySelector(".custom-dropdown-selected")?.textContent).toContain(
      "snake_case",
    );
    expect(toast()).toBe(restored);
    fireEvent.change(input(), { target: { value: "Hello Again" } });
    await flush(50);
    expect(output().value).toBe("hello_again");
  });

  it("a 512 KB text typed just before the end comes back whole once it rested", async () => {
    render(<WorkspaceApp />);
    await flush();
    const text = "word ".repeat(104857) + "abc";
    fireEvent.change(input(), { target: { value: text } });
    await flush(350);
    await reloadPage();
    expect(input().value).toBe(text);
  });

  it("an emptied input leaves nothing to restore: the next page starts empty, without a notice", async () => {
    render(<WorkspaceApp />);
    await flush();
    fireEvent.change(input(), { target: { value: "short lived" } });
    await flush(350);
    fireEvent.change(input(), { target: { value: "" } });
    await flush(350);
    await reloadPage();
    expect(input().value).toBe("");
    expect(toast()).toBe("");
  });

  it("a cloud output is asked of the service again, not shown as it was kept", async () => {
    const fetch = vi
      .spyOn(globalThis, "fetch")
      .mockImplementation(
        async () => new Response(JSON.stringify({ aiProb: 30, humanProb: 70 }), { status: 200 }),
      );
    render(<WorkspaceApp />);
    await flush();
    fireEvent.click(document.querySelector(".toggle-container .toggle-slider") as HTMLElement);
    fireEvent.click(document.querySelector(".custom-dropdown-selected") as HTMLElement);
    fireEvent.click(screen.getByText("Neural AI Detector"));
    fireEvent.change(input(), { target: { value: "Is this a machine?" } });
    await flush(800);
    await flush(0);
    expect(output().value).toBe("\u{1F916} AI Probability: 30%\n\u{1F9D1} Human Probability: 70%");
    await flush(300);
    expect(fetch).toHaveBeenCalledTimes(1);

    await reloadPage();
    expect(output().value).toBe("");
    await flush(800);
    await flush(0);
    expect(fetch).toHaveBeenCalledTimes(2);
    expect(output().value).toBe("\u{1F916} AI Probability: 30%\n\u{1F9D1} Human Probability: 70%");
  });

  it("steady typing is kept as it goes: a page that ends mid-word loses at most its last 300 ms", async () => {
    render(<WorkspaceApp />);
    await flush();
    const typed =
      "steady typing, one key every forty milliseconds, never resting long enough ".repeat(2);
    expect(typed).toHaveLength(150);
    for (let length = 1; length <= typed.length; length += 1) {
      fireEvent.change(input(), { target: { value: typed.slice(0, length) } });
      await flush(40);
    }
    await reloadPage();
    // 300 ms of keys 40 ms apart: at most the last 8 characters are missing.
    expect(typed.startsWith(input().value)).toBe(true);
    expect(input().value.length).toBeGreaterThanOrEqual(142);
  });

  it("a summoned text is kept at once, before any pause", async () => {
    render(<WorkspaceApp />);
    await flush();
    fireEvent.change(input(), { target: { value: "old draft before summon" } });
    await flush(350);
    const register = host.calls.find((call) => call.cmd === "plugin:global-shortcut|register");
    const channel = register?.args.handler as Channel<{ state: string }>;
    host.clipboard = "new text on the clipboard";
    await act(async () => channel.onmessage({ state: "Pressed" }));
    expect(input().value).toBe("new text on the clipboard");

    await reloadPage();
    expect(input().value).toBe("new text on the clipboard");
    await flush(50);
    expect(output().value).toBe("New Text On The Clipboard");
  });
});

describe("what a reloaded page takes from the storage", () => {
  const keep = (input: string, view: Record<string, unknown>, output?: string) => {
    sessionStorage.setItem("vorntext_kept_input", input);
    sessionStorage.setItem(
      "vorntext_kept_view",
      JSON.stringify({
        activeTool: "title",
        activeModifier: "improve",
        cloudMode: false,
        loadedFileName: null,
        outputCurrent: true,
        ...view,
      }),
    );
    if (output !== undefined) sessionStorage.setItem("vorntext_kept_output", output);
  };

  it("a kept input over 512 KB is refused as any other text, with the same toast", async () => {
    keep("x".repeat(2_400_000), {});
    render(<WorkspaceApp />);
    await flush(50);
    expect(input().value).toBe("");
    expect(toast()).toBe("Text too large: VornText works on texts up to 512 KB.");
    await flush(300);
    expect(sessionStorage.getItem("vorntext_kept_input")).toBeNull();
  });

  it("a kept output is never shown: the tool runs on the kept input", async () => {
    keep("hello kept world", { activeTool: "snake" }, "an output nobody computed");
    render(<WorkspaceApp />);
    await flush();
    expect(input().value).toBe("hello kept world");
    expect(output().value).not.toBe("an output nobody computed");
    await flush(50);
    expect(output().value).toBe("hello_kept_world");
  });

  it.each([
    ["a tool the page does not offer", { activeTool: "rm_rf" }],
    ["a cloud tool with Cloud Mode off", { activeTool: "cloud_detect", cloudMode: false }],
    ["a pill the page does not offer", { activeModifier: "x".repeat(1000) }],
  ])("a kept view with %s brings nothing back", async (_, view) => {
    keep("hello kept world", view);
    render(<WorkspaceApp />);
    await flush(50);
    expect(input().value).toBe("");
    expect(document.querySelector(".custom-dropdown-selected")?.textContent).toBe("Aa Title Case");
    expect(toast()).toBe("");
  });
});
