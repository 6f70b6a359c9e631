// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CloudToolRun } from "./processInput";

vi.mock("../host/core", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../host/core")>()),
  invoke: async (cmd: string) => {
    if (cmd === "plugin:clipboard-manager|read_text") throw "no text";
    return undefined;
  },
}));

// Every run of a tool, local or cloud, in the order the pipeline started them.
const runs = vi.hoisted(() => [] as { tool: string; text: string }[]);

vi.mock("./pipelineTools", () => ({
  pipelineTools: {
    runLocalTool: (toolId: string, text: string) => {
      runs.push({ tool: toolId, text });
      return `${toolId}:${text}`;
    },
    runCloudTool: (run: CloudToolRun) => {
      runs.push({ tool: run.activeTool, text: run.inputText });
    },
  },
}));

import WorkspaceApp from "./WorkspaceApp";

beforeEach(() => {
  vi.useFakeTimers();
  runs.length = 0;
  localStorage.setItem("vorntext_onboarded", "true");
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  localStorage.clear();
});

async function flush(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}

function pickTool(label: string) {
  fireEvent.click(document.querySelector(".custom-dropdown-selected") as HTMLElement);
  fireEvent.click(screen.getByRole("option", { name: new RegExp(label) }));
}

describe("the pause before a run", () => {
  it.each([
    { tool: "title", cloudMode: false, label: null, pause: 50 },
    { tool: "csv2md", cloudMode: false, label: "CSV to Markdown", pause: 50 },
    { tool: "title", cloudMode: true, label: "Title Case", pause: 50 },
    { tool: "cloud_rephrase", cloudMode: true, label: null, pause: 800 },
    { tool: "cloud_translate", cloudMode: true, label: "Universal Translator", pause: 800 },
    { tool: "cloud_detect", cloudMode: true, label: "Neural AI Detector", pause: 800 },
  ])(
    "$tool (Cloud Mode $cloudMode) runs $pause ms after the last edit, not 1 ms sooner",
    async ({ tool, cloudMode, label, pause }) => {
      render(<WorkspaceApp />);
      if (cloudMode) fireEvent.click(screen.getByRole("checkbox", { name: /Cloud Mode/ }));
      if (label !== null) pickTool(label);
      await flush(2000);
      runs.length = 0;

      const input = screen.getByRole("textbox", { name: "Original Text" });
      fireEvent.change(input, { target: { value: "first" } });
      await flush(pause - 1);
      fireEvent.change(input, { target: { value: "second" } });
      await flush(pause - 1);
      expect(runs).toEqual([]);
      await flush(1);
      expect(runs).toEqual([{ tool, text: "second" }]);
      await flush(2000);
      expect(runs).toHaveLength(1);
    },
  );
});
