// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// A page whose web process ended is loaded again in the same window: the new page finds what the
// old one kept in the window's session storage. Here the second render stands for that page.
const host = vi.hoisted(() => ({ calls: [] as string[] }));

vi.mock("../host/core", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../host/core")>()),
  invoke: async (cmd: string) => {
    host.calls.push(cmd);
    if (cmd === "get_secure_key") throw "No matching entry found in secure storage";
    if (cmd === "plugin:clipboard-manager|read_text") throw "The clipboard holds no text";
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
  it("input, output and tool come back in a reloaded page, with a notice", async () => {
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

  it("a cloud output comes back as it was, without asking the service again", async () => {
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
    await flush(1000);
    expect(output().value).toBe("\u{1F916} AI Probability: 30%\n\u{1F9D1} Human Probability: 70%");
    expect(fetch).toHaveBeenCalledTimes(1);
  });
});
