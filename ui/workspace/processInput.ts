import { useEffect, useLayoutEffect, useRef } from "react";
import { flushSync } from "react-dom";
import type { CloudRun } from "../cloud/runCloudTool";
import { isCloudToolId } from "./toolGroups";

export const LOCAL_PAUSE_MS = 50;
export const CLOUD_PAUSE_MS = 800;
export const PROCESSING_ERROR_TEXT = "Error processing text";

/** The four values whose change re-runs the pipeline. */
export interface PipelineKeys {
  inputText: string;
  activeTool: string;
  apiKey: string;
  activeModifier: string;
}

export interface PipelineWriters {
  /** `failed`: the text tells of a failure (an error text) and is no result to copy. */
  setOutputText: (text: string, failed?: boolean) => void;
  setIsProcessing: (processing: boolean) => void;
  setCopied: (copied: boolean) => void;
}

/**
 * The pipeline hands each cloud run setters that only write while the run is still the latest
 * one, so a late reply can never overwrite a newer run's output or processing mark.
 */
export type CloudToolRun = CloudRun;

export type RunLocalTool = (toolId: string, text: string) => string;
export type RunCloudTool = (run: CloudToolRun) => void | Promise<void>;

export interface PipelineTools {
  runLocalTool: RunLocalTool;
  runCloudTool: RunCloudTool;
}

export interface RunCounter {
  current: number;
  /** Cancels the request of the latest run while it is still pending. */
  abortPending?: () => void;
}

export function pauseFor(toolId: string): number {
  return isCloudToolId(toolId) ? CLOUD_PAUSE_MS : LOCAL_PAUSE_MS;
}

/** One run of the pipeline over the keys as they stood when its timer was armed. */
export function processInput(
  keys: PipelineKeys,
  writers: PipelineWriters,
  tools: PipelineTools,
  latestRun: RunCounter,
): void {
  latestRun.current += 1;
  const runNumber = latestRun.current;
  const isLatestRun = () => latestRun.current === runNumber;
  // A superseded request is cancelled, not left to run: its reply would be dropped anyway, and
  // requests that never answer would otherwise hold every connection the web view allows to the
  // service, so that no newer request could go out.
  latestRun.abortPending?.();
  latestRun.abortPending = undefined;

  if (keys.inputText === "") {
    writers.setOutputText("");
    writers.setIsProcessing(false);
    return;
  }

  if (isCloudToolId(keys.activeTool)) {
    const failed = () => {
      if (!isLatestRun()) return;
      writers.setOutputText(PROCESSING_ERROR_TEXT, true);
      writers.setIsProcessing(false);
    };
    // A run that never sends leaves the mark off, whatever an older pending run had set.
    writers.setIsProcessing(false);
    const request = new AbortController();
    latestRun.abortPending = () => request.abort();
    try {
      const pending = tools.runCloudTool({
        ...keys,
        runNumber,
        isLatestRun,
        signal: request.signal,
        setOutputText: (text, failed) => {
          if (isLatestRun()) writers.setOutputText(text, failed);
        },
        setIsProcessing: (processing) => {
          if (isLatestRun()) writers.setIsProcessing(processing);
        },
      });
      if (pending) pending.catch(failed);
    } catch {
      failed();
    }
    return;
  }

  try {
    writers.setOutputText(tools.runLocalTool(keys.activeTool, keys.inputText));
    writers.setCopied(false);
  } catch {
    writers.setOutputText(PROCESSING_ERROR_TEXT, true);
  }
  writers.setIsProcessing(false);
}

/**
 * Arms `processInput` on mount and on every real change of one of its keys: one pending timer
 * at most, its pause chosen from the tool active when it is armed. The timer is armed as the
 * change reaches the page, before the browser lays out and draws the new input, so the pause
 * counts from the change and not from the end of that drawing (tens of milliseconds for a large
 * text).
 */
export function useProcessInput(
  keys: PipelineKeys,
  writers: PipelineWriters,
  tools: PipelineTools,
): void {
  const latestRun = useRef<RunCounter>({ current: 0 });
  const current = useRef({ writers, tools });
  useEffect(() => {
    current.current = { writers, tools };
  });
  useEffect(() => {
    const runs = latestRun.current;
    return () => runs.abortPending?.();
  }, []);

  const pending = useRef<number | undefined>(undefined);
  const mounted = useRef(false);
  const arm = (armed: PipelineKeys) => {
    window.clearTimeout(pending.current);
    pending.current = window.setTimeout(() => {
      pending.current = undefined;
      // What the run writes is rendered within the timer's own task, not in a later one of
      // React's scheduler: the output is waited for.
      flushSync(() =>
        processInput(armed, current.current.writers, current.current.tools, latestRun.current),
      );
    }, pauseFor(armed.activeTool));
  };

  const { inputText, activeTool, apiKey, activeModifier } = keys;
  // At mount the pipeline arms last of the workspace's mount effects.
  useEffect(() => {
    mounted.current = true;
    arm({ inputText, activeTool, apiKey, activeModifier });
    return () => {
      mounted.current = false;
      window.clearTimeout(pending.current);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the keys as they stand at mount
  }, []);
  // Every later change arms as it reaches the page.
  useLayoutEffect(() => {
    if (mounted.current) arm({ inputText, activeTool, apiKey, activeModifier });
  }, [inputText, activeTool, apiKey, activeModifier]);
}
