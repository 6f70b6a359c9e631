// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Channel } from "../host/core";

// The whole workspace against a fake host that records every command and answers from a table.
const host = vi.hoisted(() => ({
  calls: [] as { cmd: string; args: Record<string, unknown> }[],
  answers: new Map<string, (args: Record<string, unknown>) => unknown>(),
}));

vi.mock("../host/core", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../host/core")>()),
  invoke: async (cmd: string, args: Record<string, unknown> = {}) => {
    host.calls.push({ cmd, args });
    const answer = host.answers.get(cmd);
    return answer ? answer(args) : undefined;
  },
}));

import { webServiceBase } from "../cloud/settings";
import WorkspaceApp from "./WorkspaceApp";

const commands = () => host.calls.map((call) => call.cmd);
const button = (name: string | RegExp) => screen.getByRole("button", { name });

async function flush(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

beforeEach(() => {
  vi.useFakeTimers();
  host.calls.length = 0;
  host.answers.clear();
  host.answers.set("get_secure_key", () => {
    throw "No matching entry found in secure storage";
  });
  host.answers.set("plugin:clipboard-manager|read_text", () => {
    throw "The clipboard holds no text";
  });
  localStorage.clear();
  vi.spyOn(console, "log").mockImplementation(() => undefined);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("start-up", () => {
  it("sends its commands in order; the first clipboard read comes after one second", async () => {
    let answerUnregister: () => void = () => {};
    host.answers.set(
      "plugin:global-shortcut|unregister_all",
      () => new Promise<void>((resolve) => (answerUnregister = resolve)),
    );
    localStorage.setItem("vorntext_onboarded", "true");
    render(<WorkspaceApp />);
    await flush();
    expect(commands()).toEqual([
      "get_secure_key",
      "plugin:autostart|is_enabled",
      "plugin:global-shortcut|unregister_all",
    ]);
    answerUnregister();
    await flush(999);
    expect(commands().slice(3)).toEqual(["plugin:global-shortcut|register"]);
    await flush(1);
    expect(commands().slice(4)).toEqual(["plugin:clipboard-manager|read_text"]);
    await flush(1000);
    expect(commands().slice(5)).toEqual(["plugin:clipboard-manager|read_text"]);
  });

  it("shows the start-at-login state the host reports, and the fallback key's label", async () => {
    host.answers.set("plugin:autostart|is_enabled", () => true);
    host.answers.set("plugin:global-shortcut|register", (args) => {
      if ((args.shortcuts as string[])[0] === "CommandOrControl+Space") throw "grab failed";
    });
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    localStorage.setItem("vorntext_onboarded", "true");
    render(<WorkspaceApp />);
    await flush();
    expect(screen.getByText("Ctrl+Shift+Space")).toBeTruthy();
    fireEvent.click(button("Preferences"));
    fireEvent.click(button("General"));
    const launch = screen.getByRole("checkbox", { name: "Launch on System Startup" });
    expect((launch as HTMLInputElement).checked).toBe(true);
    fireEvent.click(button("Shortcuts"));
    const caps = [...document.querySelectorAll(".settings-item")].map((item) =>
      [...item.querySelectorAll("kbd")].map((cap) => cap.textContent),
    );
    expect(caps).toEqual([
      ["Ctrl", "Shift", "Space"],
      ["Ctrl", "Shift", "E"],
      ["Ctrl", "Enter"],
    ]);
  });

  it("a summon press puts the clipboard's text into the input and runs the tool", async () => {
    localStorage.setItem("vorntext_onboarded", "true");
    render(<WorkspaceApp />);
    await flush();
    const register = host.calls.find((call) => call.cmd === "plugin:global-shortcut|register");
    const channel = register?.args.handler as Channel<{ state: string }>;
    host.answers.set("plugin:clipboard-manager|read_text", () => "summoned text");
    await act(async () => channel.onmessage({ state: "Pressed" }));
    await flush(50);
    const input = screen.getByRole("textbox", { name: "Original Text" }) as HTMLTextAreaElement;
    const output = screen.getByRole("textbox", { name: "Formatted Output" }) as HTMLTextAreaElement;
    expect(input.value).toBe("summoned text");
    expect(output.value).toBe("Summoned Text");
  });
});

describe("texts too large for the workspace", () => {
  const input = () => screen.getByRole("textbox", { name: "Original Text" }) as HTMLTextAreaElement;
  const toast = () => document.querySelector(".toast-notification")?.textContent;
  const tooLarge = "Text too large: VornText works on texts up to 512 KB.";

  it("a summoned clipboard text over 512 KB is refused with a toast; the input keeps its text", async () => {
    localStorage.setItem("vorntext_onboarded", "true");
    render(<WorkspaceApp />);
    await flush();
    fireEvent.change(input(), { target: { value: "kept" } });
    const register = host.calls.find((call) => call.cmd === "plugin:global-shortcut|register");
    const channel = register?.args.handler as Channel<{ state: string }>;
    host.answers.set("plugin:clipboard-manager|read_text", () => "x".repeat(512 * 1024 + 1));
    await act(async () => channel.onmessage({ state: "Pressed" }));
    await flush(50);
    expect(input().value).toBe("kept");
    expect(toast()).toBe(tooLarge);

    host.answers.set("plugin:clipboard-manager|read_text", () => "y".repeat(512 * 1024));
    await act(async () => channel.onmessage({ state: "Pressed" }));
    await flush(50);
    expect(input().value).toHaveLength(524288);
  });

  it("an edit or paste that makes the input larger than 512 KB is undone with a toast", async () => {
    localStorage.setItem("vorntext_onboarded", "true");
    render(<WorkspaceApp />);
    await flush();
    fireEvent.change(input(), { target: { value: "a".repeat(512 * 1024) } });
    expect(input().value).toHaveLength(524288);
    expect(toast()).toBe("");
    fireEvent.change(input(), { target: { value: "a".repeat(512 * 1024) + "b" } });
    expect(input().value).toHaveLength(524288);
    expect(toast()).toBe(tooLarge);
  });

  it("a paste over 512 KB is refused before the editor takes it in; a paste that fits goes in", async () => {
    localStorage.setItem("vorntext_onboarded", "true");
    render(<WorkspaceApp />);
    await flush();
    fireEvent.change(input(), { target: { value: "kept draft" } });
    input().setSelectionRange(5, 10);
    const paste = (text: string) =>
      fireEvent.paste(input(), { clipboardData: { getData: () => text } });
    // 174,763 pairs of "e" and a combining acute: 524,289 bytes, fewer UTF-16 units than bytes.
    expect(paste("e\u0301".repeat(174763))).toBe(false);
    expect(toast()).toBe(tooLarge);
    expect(input().value).toBe("kept draft");
    // What the paste would leave counts: the selection it replaces, and the text around it.
    expect(paste("x".repeat(512 * 1024 - 5))).toBe(true);
    expect(paste("x".repeat(512 * 1024 - 4))).toBe(false);
  });
});

describe("texts measured in UTF-8 bytes at every entry", () => {
  const input = () => screen.getByRole("textbox", { name: "Original Text" }) as HTMLTextAreaElement;
  const toast = () => document.querySelector(".toast-notification")?.textContent;
  const tooLarge = "Text too large: VornText works on texts up to 512 KB.";
  // Each text is exactly 524,288 bytes in UTF-8 and one character more is over.
  const cases = [
    { name: "Hebrew, two bytes a letter", unit: "\u05D0", fits: 262144 },
    { name: "emoji, four bytes each", unit: "\u{1F600}", fits: 131072 },
    {
      name: "CJK, three bytes each, with one ASCII byte",
      unit: "\u4E2D",
      fits: 174762,
      extra: "a",
    },
  ];

  it.each(cases)("typing or pasting: $name", async ({ unit, fits, extra = "" }) => {
    localStorage.setItem("vorntext_onboarded", "true");
    render(<WorkspaceApp />);
    await flush();
    const atLimit = unit.repeat(fits) + extra;
    fireEvent.change(input(), { target: { value: atLimit } });
    expect(input().value).toBe(atLimit);
    expect(toast()).toBe("");
    fireEvent.change(input(), { target: { value: atLimit + unit } });
    expect(input().value).toBe(atLimit);
    expect(toast()).toBe(tooLarge);
  });

  it.each(cases)("summoning: $name", async ({ unit, fits, extra = "" }) => {
    localStorage.setItem("vorntext_onboarded", "true");
    render(<WorkspaceApp />);
    await flush();
    const register = host.calls.find((call) => call.cmd === "plugin:global-shortcut|register");
    const channel = register?.args.handler as Channel<{ state: string }>;
    host.answers.set("plugin:clipboard-manager|read_text", () => unit.repeat(fits + 1) + extra);
    await act(async () => channel.onmessage({ state: "Pressed" }));
    await flush(50);
    expect(input().value).toBe("");
    expect(toast()).toBe(tooLarge);
    host.answers.set("plugin:clipboard-manager|read_text", () => unit.repeat(fits) + extra);
    await act(async () => channel.onmessage({ state: "Pressed" }));
    await flush(50);
    expect(input().value).toBe(unit.repeat(fits) + extra);
  });
});

describe("summon label", () => {
  it("with both keys taken names no key and points to the tray, in the bar and the Shortcuts tab", async () => {
    host.answers.set("plugin:global-shortcut|register", (args) => {
      throw `HotKey taken by another program: ${(args.shortcuts as string[])[0]}`;
    });
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    localStorage.setItem("vorntext_onboarded", "true");
    render(<WorkspaceApp />);
    await flush();
    const bar = document.querySelector(".controls-bar")?.textContent ?? "";
    expect(bar).toContain("Both summon keys are unavailable: open VornText from the tray icon");
    expect(bar).not.toContain("Ctrl+Space");
    expect(bar).not.toContain("to summon again");
    fireEvent.click(button("Preferences"));
    fireEvent.click(button("Shortcuts"));
    const summonRow = document.querySelector(".settings-item");
    expect(summonRow?.querySelector("p")?.textContent).toBe(
      'Neither Ctrl+Space nor Ctrl+Shift+Space could be registered (another program holds them, or the desktop refused them): use "Show Workspace" in the tray icon\'s menu to bring VornText back.',
    );
    expect(summonRow?.querySelectorAll("kbd")).toHaveLength(0);
  });
});

describe("summon key the desktop takes away and gives back", () => {
  const registerChannel = (accelerator: string) =>
    host.calls.find(
      (call) =>
        call.cmd === "plugin:global-shortcut|register" &&
        (call.args.shortcuts as string[])[0] === accelerator,
    )?.args.handler as Channel<{ state: string }>;
  const bar = () => document.querySelector(".controls-bar")?.textContent ?? "";

  it("the label names no key while the key is unbound and names it again once bound", async () => {
    localStorage.setItem("vorntext_onboarded", "true");
    render(<WorkspaceApp />);
    await flush();
    const channel = registerChannel("CommandOrControl+Space");
    await act(async () => channel.onmessage({ state: "Unbound" }));
    expect(bar()).toContain("Both summon keys are unavailable: open VornText from the tray icon");
    await act(async () => channel.onmessage({ state: "Bound" }));
    expect(bar()).toContain("Press Ctrl+Space to summon again");
    expect(commands()).not.toContain("plugin:window|show");
  });

  it("a key granted after its refusal keeps its label when the fallback is refused after it", async () => {
    let refuseFallback: (reason: string) => void = () => {};
    host.answers.set("plugin:global-shortcut|register", (args) => {
      const accelerator = (args.shortcuts as string[])[0];
      if (accelerator === "CommandOrControl+Space") {
        throw `HotKey not bound by the desktop: Control+Space`;
      }
      return new Promise<void>((_, reject) => (refuseFallback = reject));
    });
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    localStorage.setItem("vorntext_onboarded", "true");
    render(<WorkspaceApp />);
    await flush();
    await act(async () => registerChannel("CommandOrControl+Space").onmessage({ state: "Bound" }));
    await act(async () => refuseFallback("HotKey not bound by the desktop: Control+Shift+Space"));
    expect(bar()).toContain("Press Ctrl+Space to summon again");
  });

  it("presses while a summon is under way are folded into one more summon after it", async () => {
    localStorage.setItem("vorntext_onboarded", "true");
    render(<WorkspaceApp />);
    await flush();
    let answerShow: () => void = () => {};
    host.answers.set(
      "plugin:window|show",
      () => new Promise<void>((resolve) => (answerShow = resolve)),
    );
    host.answers.set("plugin:clipboard-manager|read_text", () => "summoned text");
    const channel = registerChannel("CommandOrControl+Space");
    const shows = () => commands().filter((cmd) => cmd === "plugin:window|show").length;
    await act(async () => {
      for (let press = 0; press < 1000; press += 1) {
        channel.onmessage({ state: "Released" });
        channel.onmessage({ state: "Pressed" });
      }
    });
    expect(shows()).toBe(1);
    await act(async () => answerShow());
    await flush();
    expect(shows()).toBe(2);
    await act(async () => answerShow());
    await flush(50);
    expect(shows()).toBe(2);
    const input = screen.getByRole("textbox", { name: "Original Text" }) as HTMLTextAreaElement;
    expect(input.value).toBe("summoned text");
  });
});

describe("onboarding", () => {
  const dots = () =>
    [...document.querySelectorAll(".onboarding-dots .dot")].map((dot) => dot.className);

  it("steps through four slides and stores the flag at the end", async () => {
    render(<WorkspaceApp />);
    await flush();
    expect(screen.getByRole("heading", { name: "Welcome to VornText" })).toBeTruthy();
    expect(screen.getByRole("img", { name: "Welcome" })).toBeTruthy();
    expect(dots()).toEqual(["dot active", "dot", "dot", "dot"]);

    fireEvent.click(button("Next"));
    expect(screen.getByRole("heading", { name: "Local & Secure" })).toBeTruthy();
    expect(screen.getByText("🔒")).toBeTruthy();
    fireEvent.click(document.querySelector(".onboarding-overlay") as Element);
    fireEvent.click(document.querySelectorAll(".onboarding-dots .dot")[3]);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(dots()).toEqual(["dot", "dot active", "dot", "dot"]);

    fireEvent.click(button("Next"));
    expect(screen.getByText("Llama-3.3 70B").tagName).toBe("STRONG");
    fireEvent.click(button("Next"));
    expect(screen.getByRole("heading", { name: "Global Shortcuts Guide" })).toBeTruthy();
    expect(dots()).toEqual(["dot", "dot", "dot", "dot active"]);
    expect(screen.queryByRole("button", { name: "Next" })).toBeNull();
    expect(document.querySelector(".onboarding-slide p")?.textContent).toBe(
      "⚡ Summon VornText: Press Ctrl+Space (or Cmd+Space) from any window. It instantly grabs your active clipboard.",
    );

    fireEvent.click(button("Get Started 🚀"));
    expect(document.querySelector(".onboarding-overlay")).toBeNull();
    expect(localStorage.getItem("vorntext_onboarded")).toBe("true");
  });

  it.each([
    { stored: "false", shown: false },
    { stored: "", shown: true },
    { stored: null, shown: true },
  ])("a stored flag of $stored shows it: $shown", async ({ stored, shown }) => {
    if (stored !== null) localStorage.setItem("vorntext_onboarded", stored);
    render(<WorkspaceApp />);
    await flush();
    expect(document.querySelector(".onboarding-overlay") !== null).toBe(shown);
  });

  it("names the fallback key in the guide once it is registered", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    host.answers.set("plugin:global-shortcut|register", (args) => {
      if ((args.shortcuts as string[])[0] === "CommandOrControl+Space") throw "grab failed";
    });
    render(<WorkspaceApp />);
    await flush();
    for (let i = 0; i < 3; i++) fireEvent.click(button("Next"));
    expect(document.querySelector(".onboarding-slide p")?.textContent).toContain(
      "Press Ctrl+Shift+Space (or Cmd+Shift+Space) from any window.",
    );
  });
});

describe("preferences", () => {
  async function openPreferences() {
    localStorage.setItem("vorntext_onboarded", "true");
    render(<WorkspaceApp />);
    await flush();
    fireEvent.click(button("Preferences"));
  }

  const listings = () => commands().filter((cmd) => cmd === "plugin:fs|read_dir").length;
  const rows = () =>
    [...screen.getByTestId("saved-files").querySelectorAll("span:last-child")].map(
      (row) => row.textContent,
    );

  it("opens on the account card and lists the folder each time Files is selected", async () => {
    const listing = [
      { name: "notes.txt", isDirectory: false },
      { name: ".git", isDirectory: true },
      { name: "old", isDirectory: true },
    ];
    host.answers.set("plugin:fs|read_dir", () => listing);
    await openPreferences();
    expect(document.querySelector(".settings-tab.active")?.textContent).toBe("Account & Cloud");
    expect(screen.getByRole("heading", { name: "Account & Cloud Integration" })).toBeTruthy();
    expect(listings()).toBe(0);

    fireEvent.click(button("Files"));
    await flush();
    expect(host.calls.at(-1)).toEqual({
      cmd: "plugin:fs|read_dir",
      args: { path: "Downloads\\VornText" },
    });
    expect(rows()).toEqual(["old", "notes.txt"]);

    // Closing and reopening on the same tab keeps the list without listing again.
    fireEvent.click(button("Close Preferences"));
    fireEvent.click(button("Preferences"));
    await flush();
    expect(listings()).toBe(1);
    expect(rows()).toEqual(["old", "notes.txt"]);

    fireEvent.click(button("General"));
    fireEvent.click(button("Files"));
    await flush();
    expect(listings()).toBe(2);

    listing.length = 0;
    fireEvent.click(button("Refresh"));
    await flush();
    expect(listings()).toBe(3);
    expect(screen.getByText("No files found in this folder.")).toBeTruthy();
  });

  it("shows the loading text while the listing runs", async () => {
    host.answers.set("plugin:fs|read_dir", () => new Promise(() => undefined));
    await openPreferences();
    fireEvent.click(button("Files"));
    await flush();
    expect(screen.getByText("Loading files...")).toBeTruthy();
  });

  it("a listing that fails says why in the Files tab, above the list it keeps", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const answers: (() => unknown)[] = [
      () => {
        throw 'Failed to read folder "/proc/x/VornText": it does not exist and cannot be made (No such file or directory)';
      },
      () => [{ name: "notes.txt", isDirectory: false }],
      () => {
        throw 'Failed to read folder "/home/u/Downloads/VornText": it is not a folder';
      },
      () => [],
    ];
    host.answers.set("plugin:fs|read_dir", () => answers.shift()?.());
    await openPreferences();
    fireEvent.click(button("Files"));
    await flush();
    const box = screen.getByTestId("saved-files");
    expect(box.textContent).toBe("The download folder does not exist and cannot be made.");

    fireEvent.click(button("Refresh"));
    await flush();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(rows()).toEqual(["notes.txt"]);

    fireEvent.click(button("Refresh"));
    await flush();
    expect(screen.getByRole("alert").textContent).toBe("The download location is not a folder.");
    expect(rows()).toEqual(["notes.txt"]);

    fireEvent.click(button("Refresh"));
    await flush();
    expect(box.textContent).toBe("No files found in this folder.");
  });

  it("the field shows the real folder behind the default text; a chosen one as it is", async () => {
    host.answers.set("default_download_folder", () => "/home/u/Downloads/VornText");
    host.answers.set("plugin:dialog|open", () => "/home/u/Texts");
    await openPreferences();
    fireEvent.click(button("General"));
    await flush();
    const field = screen.getByRole("textbox", { name: "Download Location" }) as HTMLInputElement;
    expect(field.value).toBe("/home/u/Downloads/VornText");
    // The page still holds the default text: it is what Open and the Files tab send.
    fireEvent.click(button("Open"));
    await flush();
    expect(host.calls.at(-1)).toEqual({
      cmd: "plugin:shell|open",
      args: { path: "Downloads\\VornText" },
    });
    expect(localStorage.getItem("vorntext_download_path")).toBe(null);

    fireEvent.click(button("Change Folder"));
    await flush();
    expect(field.value).toBe("/home/u/Texts");
    expect(commands().filter((cmd) => cmd === "default_download_folder")).toHaveLength(1);
  });

  it("a new folder is listed at once while the Files tab is selected", async () => {
    host.answers.set("plugin:dialog|open", () => "/home/u/Texts");
    host.answers.set("plugin:fs|read_dir", () => []);
    await openPreferences();
    fireEvent.click(button("General"));
    fireEvent.click(button("Change Folder"));
    await flush();
    expect(screen.getByText("Download folder updated!")).toBeTruthy();
    expect(
      (screen.getByRole("textbox", { name: "Download Location" }) as HTMLInputElement).value,
    ).toBe("/home/u/Texts");
    fireEvent.click(button("Files"));
    await flush();
    expect(host.calls.at(-1)?.args).toEqual({ path: "/home/u/Texts" });
  });

  it("the start-at-login switch jumps back when the host refuses", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    host.answers.set("plugin:autostart|is_enabled", () => false);
    host.answers.set("plugin:autostart|enable", () => {
      throw "cannot write the autostart entry";
    });
    await openPreferences();
    fireEvent.click(button("General"));
    const launch = screen.getByRole("checkbox", {
      name: "Launch on System Startup",
    }) as HTMLInputElement;
    fireEvent.click(launch);
    expect(launch.checked).toBe(true);
    await flush();
    expect(launch.checked).toBe(false);

    const updates = screen.getByRole("checkbox", { name: "Automatic Updates" }) as HTMLInputElement;
    const before = host.calls.length;
    fireEvent.click(updates);
    expect(updates.checked).toBe(false);
    expect(host.calls.length).toBe(before);
  });

  it("opens the legal pages of the web service", async () => {
    await openPreferences();
    fireEvent.click(button("Privacy Policy"));
    fireEvent.click(button("Terms of Service"));
    await flush();
    const opened = host.calls.filter((call) => call.cmd === "plugin:shell|open");
    expect(opened.map((call) => call.args.path)).toEqual([
      `${webServiceBase}/legal/privacy`,
      `${webServiceBase}/legal/terms`,
    ]);
  });
});
