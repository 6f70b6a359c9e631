import { detectOutcome, rephraseOutcome, translateOutcome } from "./cloudRequests";
import type { CloudOutcome } from "./cloudRequests";

/**
 * One pipeline run as the cloud path receives it: the four values as they were when the run
 * started, the run's number, whether it is still the latest run, and the state it may write.
 */
export interface CloudRun {
  activeTool: string;
  inputText: string;
  activeModifier: string;
  apiKey: string;
  runNumber: number;
  /** False once a later run has started; the reply is then dropped. */
  isLatestRun: () => boolean;
  /** Aborted once a later run has started: the request is cancelled. */
  signal?: AbortSignal;
  /** `failed`: the text tells of a failure and is no result to copy. */
  setOutputText: (text: string, failed?: boolean) => void;
  setIsProcessing: (on: boolean) => void;
}

export const missingKeyText =
  "\u26A0\uFE0F Missing API Key. Please open Settings (gear icon) to add your DeroDiv API Key.";

const placeholders: Record<string, string> = {
  cloud_rephrase: "Loading cloud AI rephraser...",
  cloud_detect: "Analyzing text with Neural Engine...",
  cloud_translate: "Translating via NLLB Neural Engine...",
};

const requests: Record<string, (run: CloudRun) => Promise<CloudOutcome>> = {
  cloud_rephrase: (run) =>
    rephraseOutcome(run.inputText, run.activeModifier, run.apiKey, run.signal),
  cloud_detect: (run) => detectOutcome(run.inputText, run.signal),
  cloud_translate: (run) => translateOutcome(run.inputText, run.activeModifier, run.signal),
};

/**
 * Runs one cloud tool for one pipeline run. The immediate writes (missing-key text, processing
 * mark, waiting text) are made at once; the reply is written only if the run is still the latest
 * when it arrives. Resolves when the run is over; never rejects.
 */
export async function runCloudTool(run: CloudRun): Promise<void> {
  if (run.activeTool === "cloud_rephrase" && run.apiKey === "") {
    run.setOutputText(missingKeyText, true);
    run.setIsProcessing(false);
    return;
  }
  run.setIsProcessing(true);
  const send = Object.hasOwn(requests, run.activeTool) ? requests[run.activeTool] : undefined;
  if (send === undefined) {
    // A "cloud_" id that names no cloud tool sends nothing and passes the text through.
    run.setIsProcessing(false);
    run.setOutputText(run.inputText);
    return;
  }
  run.setOutputText(placeholders[run.activeTool]);
  const { text, failed } = await send(run);
  if (run.isLatestRun()) {
    run.setIsProcessing(false);
    run.setOutputText(text, failed);
  }
}
