// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CloudToolRun } from "./processInput";

const host = vi.hoisted(() => ({
  calls: [] as { cmd: string; args: unknown }[],
  failures: new Map<string, string>(),
}));

vi.mock("../host/core", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../host/core")>()),
  invoke: async (cmd: string, args: unknown = {}) => {
    // The key restore at start belongs to the cloud client, the other start-up commands to the
    // background integration; both are tested with their own code.
    if (cmd === "get_secure_key" || /^plugin:(autostart|global-shortcut)\|/.test(cmd)) {
      return undefined;
    }
    if (cmd === "plugin:clipboard-manager|read_text") throw "no text";
    host.calls.push({ cmd, args });
    const failure = host.failures.get(cmd);
    if (failure !== undefined) throw failure;
    return undefined;
  },
}));

const cloud = vi.hoisted(() => ({ runs: [] as CloudToolRun[] }));

vi.mock("./pipelineTools", () => ({
  pipelineTools: {
    runLocalTool: (toolId: string, text: string) => `${toolId}:${text}`,
    runCloudTool: (run: CloudToolRun) => {
      cloud.runs.push(run);
      run.setIsProcessing(true);
      run.setOutputText("waiting for the cloud");
      return new Promise(() => undefined);
    },
  },
}));

import WorkspaceApp from "./WorkspaceApp";

beforeEach(() => {
  vi.useFakeTimers();
  host.calls.length = 0;
  host.failures.clear();
  cloud.runs.length = 0;
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

async function flush(ms = 0) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

const input = () => screen.getByRole("textbox", { name: "Original Text" }) as HTMLTextAreaElement;
const output = () =>
  screen.getByRole("textbox", { name: "Formatted Output" }) as HTMLTextAreaElement;
const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const toast = () => document.querySelector(".toast-notification") as HTMLElement;
const cloudSwitch = () => screen.getByRole("checkbox") as HTMLInputElement;
const selectedTool = () => document.querySelector(".custom-dropdown-selected")?.textContent;
const hostCommands = () => host.calls.map((call) => call.cmd);

async function typeInput(text: string) {
  fireEvent.change(input(), { target: { value: text } });
  await flush(50);
}

async function pickTool(label: RegExp) {
  fireEvent.click(document.querySelector(".custom-dropdown-selected") as HTMLElement);
  fireEvent.click(screen.getByRole("option", { name: label }));
  await flush(0);
}

describe("WorkspaceApp main view", () => {
  it("starts on Title Case with empty editors and disabled copy and save buttons", async () => {
    render(<WorkspaceApp />);
    await flush(50);
    expect(selectedTool()).toBe("Aa Title Case");
    expect(input().value).toBe("");
    expect(output().value).toBe("");
    for (const name of ["Copy", "Copy & Hide", "Save As"]) expect(button(name).disabled).toBe(true);
    expect(button("Copy").style.opacity).toBe("0.5");
    expect(button("Copy").style.cursor).toBe("not-allowed");
    expect(input().classList.contains("empty-state-textarea")).toBe(true);
    expect(screen.getByText("Ctrl+Space").tagName).toBe("KBD");
  });

  it("shows the tool's result after the pause and enables the buttons", async () => {
    render(<WorkspaceApp />);
    await typeInput("hello");
    expect(output().value).toBe("title:hello");
    for (const name of ["Copy", "Copy & Hide", "Save As"])
      expect(button(name).disabled).toBe(false);
    expect(output().classList.contains("empty-state-textarea")).toBe(false);
    await pickTool(/camelCase/);
    await flush(50);
    expect(output().value).toBe("camel:hello");
  });

  it("disables Copy while a cloud request is pending but keeps Save As and dims the output", async () => {
    render(<WorkspaceApp />);
    fireEvent.click(cloudSwitch());
    await typeInput("hello");
    await flush(800);
    expect(cloud.runs).toHaveLength(1);
    expect(output().value).toBe("waiting for the cloud");
    expect(output().style.opacity).toBe("0.5");
    expect(button("Copy").disabled).toBe(true);
    expect(button("Copy & Hide").disabled).toBe(true);
    expect(button("Save As").disabled).toBe(false);
    fireEvent.keyDown(input(), { key: "Enter", ctrlKey: true });
    await flush(1000);
    expect(hostCommands()).toEqual([]);
  });

  it("switches tools with Cloud Mode", async () => {
    render(<WorkspaceApp />);
    await pickTool(/Sort List/);
    expect(document.querySelector(".cloud-modifiers-container")).toBeNull();
    fireEvent.click(cloudSwitch());
    expect(cloudSwitch().checked).toBe(true);
    expect(selectedTool()).toBe("\u{1F916} AI Rephraser");
    expect(document.querySelectorAll(".modifier-pill")).toHaveLength(14);
    expect(document.querySelector(".modifier-pill.active")?.textContent).toBe("\u2728 Improve");
    fireEvent.click(cloudSwitch());
    expect(selectedTool()).toBe("Aa Title Case");
    fireEvent.click(cloudSwitch());
    await pickTool(/Extract URLs/);
    fireEvent.click(cloudSwitch());
    expect(cloudSwitch().checked).toBe(false);
    expect(selectedTool()).toBe("\u{1F517} Extract URLs");
  });

  it("flips Cloud Mode from a click on its label text", () => {
    render(<WorkspaceApp />);
    const label = screen.getByTitle("Enable Cloud AI Features");
    expect(label.textContent).toBe("Cloud Mode");
    fireEvent.click(label);
    expect(cloudSwitch().checked).toBe(true);
  });

  it("copies with a toast and a check mark that goes 2000 ms later", async () => {
    render(<WorkspaceApp />);
    await typeInput("abc");
    fireEvent.click(button("Copy"));
    await flush(0);
    expect(host.calls).toEqual([
      { cmd: "plugin:clipboard-manager|write_text", args: { text: "title:abc" } },
    ]);
    expect(toast().textContent).toBe("Copied to clipboard!");
    expect(toast().classList.contains("visible")).toBe(true);
    const copyIcon = () => button("Copy").querySelector("svg")?.innerHTML;
    const checkIcon = copyIcon();
    await flush(1999);
    expect(copyIcon()).toBe(checkIcon);
    await flush(1);
    expect(copyIcon()).not.toBe(checkIcon);
    await flush(1000);
    expect(toast().classList.contains("visible")).toBe(false);
    expect(toast().textContent).toBe("");
  });

  it("lets a second toast raised 2000 ms after the first go 1000 ms later", async () => {
    render(<WorkspaceApp />);
    await typeInput("abc");
    fireEvent.click(button("Copy"));
    await flush(2000);
    fireEvent.click(button("Copy & Hide"));
    await flush(0);
    expect(toast().textContent).toBe("Copied! Hiding window...");
    await flush(999);
    expect(toast().textContent).toBe("Copied! Hiding window...");
    await flush(1);
    expect(toast().textContent).toBe("");
  });

  it("copies and hides with Ctrl+Enter in the input, without a line break", async () => {
    render(<WorkspaceApp />);
    await typeInput("abc");
    const notPrevented = fireEvent.keyDown(input(), { key: "Enter", ctrlKey: true });
    expect(notPrevented).toBe(false);
    expect(input().value).toBe("abc");
    await flush(0);
    expect(toast().textContent).toBe("Copied! Hiding window...");
    await flush(599);
    expect(hostCommands()).toEqual(["plugin:clipboard-manager|write_text"]);
    await flush(1);
    expect(host.calls).toEqual([
      { cmd: "plugin:clipboard-manager|write_text", args: { text: "title:abc" } },
      { cmd: "plugin:window|hide", args: { label: "main" } },
    ]);
  });

  it("copies and hides with Cmd+Enter from a button too", async () => {
    render(<WorkspaceApp />);
    await typeInput("abc");
    fireEvent.keyDown(button("Copy"), { key: "Enter", metaKey: true });
    await flush(600);
    expect(hostCommands()).toEqual(["plugin:clipboard-manager|write_text", "plugin:window|hide"]);
  });

  it("ignores Ctrl+Enter with an empty output and a key press of the document itself", async () => {
    render(<WorkspaceApp />);
    fireEvent.keyDown(input(), { key: "Enter", ctrlKey: true });
    await typeInput("abc");
    fireEvent.keyDown(document, { key: "Enter", ctrlKey: true });
    fireEvent.keyDown(input(), { key: "Enter" });
    await flush(1000);
    expect(host.calls).toEqual([]);
  });

  it("keeps the check mark after a failed hide and clears it after a successful one", async () => {
    render(<WorkspaceApp />);
    await typeInput("abc");
    const icon = () => button("Copy").querySelector("svg")?.innerHTML;
    const copyIcon = icon();
    host.failures.set("plugin:window|hide", "window not found");
    fireEvent.click(button("Copy & Hide"));
    await flush(600);
    expect(icon()).not.toBe(copyIcon);
    host.failures.clear();
    fireEvent.click(button("Copy & Hide"));
    await flush(600);
    expect(icon()).toBe(copyIcon);
  });

  it("does nothing visible when the clipboard write fails", async () => {
    render(<WorkspaceApp />);
    await typeInput("abc");
    host.failures.set("plugin:clipboard-manager|write_text", "no clipboard");
    fireEvent.click(button("Copy"));
    fireEvent.click(button("Copy & Hide"));
    await flush(1000);
    expect(hostCommands()).toEqual([
      "plugin:clipboard-manager|write_text",
      "plugin:clipboard-manager|write_text",
    ]);
    expect(toast().textContent).toBe("");
  });

  it("sends the title bar's window commands and stays quiet when they fail", async () => {
    host.failures.set("plugin:window|minimize", "refused");
    render(<WorkspaceApp />);
    fireEvent.click(button("Minimize"));
    fireEvent.click(button("Maximize"));
    fireEvent.click(button("Close"));
    await flush(0);
    expect(host.calls).toEqual([
      { cmd: "plugin:window|minimize", args: { label: "main" } },
      { cmd: "plugin:window|toggle_maximize", args: { label: "main" } },
      { cmd: "plugin:window|hide", args: { label: "main" } },
    ]);
    expect(toast().textContent).toBe("");
  });

  it("marks the title bar and its logo as the drag area, not its buttons", () => {
    render(<WorkspaceApp />);
    const marked = [...document.querySelectorAll("[data-vorntext-drag-region]")];
    expect(marked.map((element) => element.className)).toEqual([
      "custom-titlebar",
      "titlebar-logo",
    ]);
  });

  it("raises the palette key on the window from the palette button", () => {
    render(<WorkspaceApp />);
    const seen: KeyboardEvent[] = [];
    const listener = (event: KeyboardEvent) => seen.push(event);
    window.addEventListener("keydown", listener);
    fireEvent.click(screen.getByTitle("Emoji & Symbol Palette (Ctrl+Shift+E)"));
    window.removeEventListener("keydown", listener);
    expect(seen).toHaveLength(1);
    expect(seen[0]).toMatchObject({ key: "e", ctrlKey: true, shiftKey: true });
  });

  it("shows the drop overlay while a drag is over the view", () => {
    render(<WorkspaceApp />);
    const root = document.querySelector(".app-wrapper") as HTMLElement;
    fireEvent.dragOver(root);
    expect(screen.getByText("Drop File to Load")).toBeTruthy();
    fireEvent.dragLeave(root);
    expect(screen.queryByText("Drop File to Load")).toBeNull();
    fireEvent.dragOver(root);
    fireEvent.drop(root);
    expect(screen.queryByText("Drop File to Load")).toBeNull();
  });

  it("swaps to the preferences and back with the workspace kept and the picker closed", async () => {
    render(<WorkspaceApp />);
    await typeInput("kept");
    fireEvent.click(document.querySelector(".custom-dropdown-selected") as HTMLElement);
    fireEvent.click(screen.getByTitle("Preferences"));
    expect(document.querySelector(".app-wrapper")).toBeNull();
    expect(document.querySelector(".settings-view")).not.toBeNull();
    expect(document.querySelector(".custom-dropdown-menu")).toBeNull();
    fireEvent.keyDown(document.querySelector(".settings-view") as HTMLElement, {
      key: "Enter",
      ctrlKey: true,
    });
    fireEvent.click(button("Close Preferences"));
    await flush(1000);
    expect(input().value).toBe("kept");
    expect(output().value).toBe("title:kept");
    expect(document.querySelector(".custom-dropdown-menu")).toBeNull();
    expect(host.calls).toEqual([]);
  });

  it("keeps a toast over the preferences view", async () => {
    render(<WorkspaceApp />);
    await typeInput("abc");
    fireEvent.click(button("Copy"));
    await flush(0);
    fireEvent.click(screen.getByTitle("Preferences"));
    expect(toast().textContent).toBe("Copied to clipboard!");
  });
});
