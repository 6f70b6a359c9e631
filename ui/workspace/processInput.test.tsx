// @vitest-environment jsdom
import { act, cleanup, renderHook } from "@testing-library/react";
import { useState } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  CLOUD_PAUSE_MS,
  LOCAL_PAUSE_MS,
  PROCESSING_ERROR_TEXT,
  useProcessInput,
  type CloudToolRun,
  type PipelineKeys,
  type PipelineTools,
} from "./processInput";

interface PendingRequest {
  run: CloudToolRun;
  reply: (text: string) => void;
}

// A cloud client that behaves like a naive one: it writes its placeholder, then its reply, and
// leaves it to the pipeline to drop what comes too late.
function fakeTools() {
  const requests: PendingRequest[] = [];
  const local = vi.fn((toolId: string, text: string) => `${toolId}(${text})`);
  const tools: PipelineTools = {
    runLocalTool: local,
    runCloudTool: (run) => {
      run.setIsProcessing(true);
      run.setOutputText("waiting...");
      return new Promise<void>((resolve) => {
        requests.push({
          run,
          reply: (text) => {
            run.setOutputText(text);
            run.setIsProcessing(false);
            resolve();
          },
        });
      });
    },
  };
  return { tools, local, requests };
}

const initialKeys: PipelineKeys = {
  inputText: "",
  activeTool: "title",
  apiKey: "",
  activeModifier: "improve",
};

function renderPipeline(tools: PipelineTools, keys: Partial<PipelineKeys> = {}) {
  const hook = renderHook(() => {
    const [current, setKeys] = useState<PipelineKeys>({ ...initialKeys, ...keys });
    const [outputText, setOutputText] = useState("");
    const [isProcessing, setIsProcessing] = useState(false);
    const [copied, setCopied] = useState(false);
    useProcessInput(current, { setOutputText, setIsProcessing, setCopied }, tools);
    return { setKeys, outputText, isProcessing, copied, setCopied };
  });
  const state = () => hook.result.current;
  const set = (change: Partial<PipelineKeys>) =>
    act(() => state().setKeys((previous) => ({ ...previous, ...change })));
  return { hook, state, set };
}

function advance(ms: number) {
  act(() => {
    vi.advanceTimersByTime(ms);
  });
}

async function settle(action: () => void) {
  await act(async () => {
    action();
    await Promise.resolve();
  });
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("processInput arming", () => {
  it("runs once on mount and leaves an empty output for the empty input", () => {
    const { tools, local } = fakeTools();
    const { state } = renderPipeline(tools);
    advance(LOCAL_PAUSE_MS);
    expect(state().outputText).toBe("");
    expect(local).not.toHaveBeenCalled();
  });

  it.each([
    ["title", LOCAL_PAUSE_MS],
    ["cloud_translate", CLOUD_PAUSE_MS],
  ])("waits the pause of %s (%i ms) after the last change", (tool, pause) => {
    const { tools, local, requests } = fakeTools();
    const { state, set } = renderPipeline(tools, { activeTool: tool });
    set({ inputText: "hello" });
    advance(pause - 1);
    expect(local).not.toHaveBeenCalled();
    expect(requests).toHaveLength(0);
    advance(1);
    expect(local.mock.calls.length + requests.length).toBe(1);
    expect(state().outputText).not.toBe("");
  });

  it.each([
    ["title", LOCAL_PAUSE_MS],
    ["cloud_rephrase", CLOUD_PAUSE_MS],
  ])("typing one character every 30 ms with %s gives one run at the end", (tool, pause) => {
    const { tools, local, requests } = fakeTools();
    const { set } = renderPipeline(tools, { activeTool: tool, apiKey: "k" });
    let text = "";
    for (const character of "typing along") {
      text += character;
      set({ inputText: text });
      advance(30);
    }
    const runs = () => local.mock.calls.length + requests.length;
    expect(runs()).toBe(0);
    advance(pause - 30 - 1);
    expect(runs()).toBe(0);
    advance(1);
    expect(runs()).toBe(1);
    expect(local.mock.calls[0]?.[1] ?? requests[0]?.run.inputText).toBe("typing along");
  });

  it("takes the pause of the tool chosen last: a switch to a local tool runs 50 ms later", () => {
    const { tools, local, requests } = fakeTools();
    const { state, set } = renderPipeline(tools, { activeTool: "cloud_detect", inputText: "x" });
    advance(100);
    set({ activeTool: "snake" });
    advance(LOCAL_PAUSE_MS);
    expect(local).toHaveBeenCalledTimes(1);
    expect(requests).toHaveLength(0);
    expect(state().outputText).toBe("snake(x)");
  });

  it("arms nothing when a key is set to the value it already holds", () => {
    const { tools, local } = fakeTools();
    const { set } = renderPipeline(tools, { inputText: "same" });
    advance(LOCAL_PAUSE_MS);
    expect(local).toHaveBeenCalledTimes(1);
    set({ inputText: "same", activeTool: "title", apiKey: "", activeModifier: "improve" });
    advance(1000);
    expect(local).toHaveBeenCalledTimes(1);
  });

  it("re-runs the active local tool when the key or the modifier changes", () => {
    const { tools, local } = fakeTools();
    const { set } = renderPipeline(tools, { inputText: "a" });
    advance(LOCAL_PAUSE_MS);
    set({ apiKey: "restored" });
    advance(LOCAL_PAUSE_MS);
    set({ activeModifier: "witty" });
    advance(LOCAL_PAUSE_MS);
    expect(local).toHaveBeenCalledTimes(3);
  });

  it("runs nothing after the workspace is gone", () => {
    const { tools, local } = fakeTools();
    const { hook, set } = renderPipeline(tools);
    set({ inputText: "late" });
    hook.unmount();
    advance(1000);
    expect(local).not.toHaveBeenCalled();
  });
});

describe("processInput runs", () => {
  it("empties the output when the input is emptied, for a cloud tool without a request", () => {
    const { tools, requests } = fakeTools();
    const { state, set } = renderPipeline(tools, { activeTool: "cloud_detect", inputText: "x" });
    advance(CLOUD_PAUSE_MS);
    expect(requests).toHaveLength(1);
    set({ inputText: "" });
    advance(CLOUD_PAUSE_MS);
    expect(requests).toHaveLength(1);
    expect(state().outputText).toBe("");
    expect(state().isProcessing).toBe(false);
  });

  it.each([["title"], ["cloud_translate"]])("runs %s on three spaces", (tool) => {
    const { tools, local, requests } = fakeTools();
    renderPipeline(tools, { activeTool: tool, inputText: "   " });
    advance(CLOUD_PAUSE_MS);
    expect(local.mock.calls[0]?.[1] ?? requests[0]?.run.inputText).toBe("   ");
  });

  it("hands the cloud run its keys and number", () => {
    const { tools, requests } = fakeTools();
    renderPipeline(tools, {
      activeTool: "cloud_rephrase",
      inputText: "t",
      apiKey: "key",
      activeModifier: "concise",
    });
    advance(CLOUD_PAUSE_MS);
    const run = requests[0]?.run;
    expect(run).toMatchObject({
      activeTool: "cloud_rephrase",
      inputText: "t",
      apiKey: "key",
      activeModifier: "concise",
    });
    expect(run?.runNumber).toBeGreaterThan(0);
    expect(run?.isLatestRun()).toBe(true);
  });

  it("drops a late cloud reply after a switch to a local tool", async () => {
    const { tools, requests } = fakeTools();
    const { state, set } = renderPipeline(tools, { activeTool: "cloud_detect", inputText: "x" });
    advance(CLOUD_PAUSE_MS);
    expect(state().isProcessing).toBe(true);
    expect(state().outputText).toBe("waiting...");
    set({ activeTool: "title" });
    advance(LOCAL_PAUSE_MS);
    expect(state().outputText).toBe("title(x)");
    expect(state().isProcessing).toBe(false);
    await settle(() => requests[0]?.reply("late"));
    expect(state().outputText).toBe("title(x)");
    expect(state().isProcessing).toBe(false);
    expect(requests[0]?.run.isLatestRun()).toBe(false);
  });

  it("keeps the mark on until the newer of two overlapping requests answers", async () => {
    const { tools, requests } = fakeTools();
    const { state, set } = renderPipeline(tools, { activeTool: "cloud_detect", inputText: "one" });
    advance(CLOUD_PAUSE_MS);
    set({ inputText: "two" });
    advance(CLOUD_PAUSE_MS);
    expect(requests).toHaveLength(2);
    await settle(() => requests[0]?.reply("reply one"));
    expect(state().outputText).toBe("waiting...");
    expect(state().isProcessing).toBe(true);
    await settle(() => requests[1]?.reply("reply two"));
    expect(state().outputText).toBe("reply two");
    expect(state().isProcessing).toBe(false);
  });

  it("applies a reply that arrives before the next run has started", async () => {
    const { tools, requests } = fakeTools();
    const { state, set } = renderPipeline(tools, { activeTool: "cloud_detect", inputText: "one" });
    advance(CLOUD_PAUSE_MS);
    set({ inputText: "one more" });
    advance(100);
    await settle(() => requests[0]?.reply("reply one"));
    expect(state().outputText).toBe("reply one");
    expect(state().isProcessing).toBe(false);
  });

  it("clears the mark of a pending request when the input is emptied", async () => {
    const { tools, requests } = fakeTools();
    const { state, set } = renderPipeline(tools, { activeTool: "cloud_detect", inputText: "x" });
    advance(CLOUD_PAUSE_MS);
    set({ inputText: "" });
    advance(CLOUD_PAUSE_MS);
    expect(state().isProcessing).toBe(false);
    await settle(() => requests[0]?.reply("late"));
    expect(state().outputText).toBe("");
  });

  it("resets the copy mark on a local run but not on a cloud reply", async () => {
    const { tools, requests } = fakeTools();
    const { state, set } = renderPipeline(tools, { inputText: "x" });
    advance(LOCAL_PAUSE_MS);
    act(() => state().setCopied(true));
    set({ inputText: "xy" });
    advance(LOCAL_PAUSE_MS);
    expect(state().copied).toBe(false);

    act(() => state().setCopied(true));
    set({ activeTool: "cloud_detect" });
    advance(CLOUD_PAUSE_MS);
    await settle(() => requests[0]?.reply("done"));
    expect(state().outputText).toBe("done");
    expect(state().copied).toBe(true);
  });

  it("shows the error text for a throwing local tool and keeps the copy mark", () => {
    const tools: PipelineTools = {
      runLocalTool: () => {
        throw new Error("broken table");
      },
      runCloudTool: () => undefined,
    };
    const { state, set } = renderPipeline(tools, { inputText: "x" });
    act(() => state().setCopied(true));
    advance(LOCAL_PAUSE_MS);
    expect(state().outputText).toBe(PROCESSING_ERROR_TEXT);
    expect(state().copied).toBe(true);
    expect(state().isProcessing).toBe(false);
    set({ inputText: "" });
    advance(LOCAL_PAUSE_MS);
    expect(state().outputText).toBe("");
  });

  it("shows the error text when a cloud run fails while it is the latest", async () => {
    let fail: (error: Error) => void = () => undefined;
    const tools: PipelineTools = {
      runLocalTool: (_id, text) => text,
      runCloudTool: (run) => {
        run.setIsProcessing(true);
        return new Promise<void>((_resolve, reject) => {
          fail = reject;
        });
      },
    };
    const { state } = renderPipeline(tools, { activeTool: "cloud_detect", inputText: "x" });
    advance(CLOUD_PAUSE_MS);
    await settle(() => fail(new Error("unexpected")));
    expect(state().outputText).toBe(PROCESSING_ERROR_TEXT);
    expect(state().isProcessing).toBe(false);
  });

  it("leaves the mark off for a cloud run that sends nothing", () => {
    const tools: PipelineTools = {
      runLocalTool: (_id, text) => text,
      runCloudTool: (run) => run.setOutputText("missing key"),
    };
    const { state } = renderPipeline(tools, { activeTool: "cloud_rephrase", inputText: "x" });
    advance(CLOUD_PAUSE_MS);
    expect(state().outputText).toBe("missing key");
    expect(state().isProcessing).toBe(false);
  });
});
