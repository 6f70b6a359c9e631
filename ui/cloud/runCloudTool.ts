import { detectAiText, rephraseText, translateText } from "./cloudRequests";

/** The values one pipeline run hands to the cloud path, as they were when the run started. */
export interface CloudRun {
  activeTool: string;
  inputText: string;
  activeModifier: string;
  apiKey: string;
  /** The run's number; its reply is applied only while `isLatestRun` says it is still the latest. */
  run: number;
}

/** What the cloud path may write, and how it learns whether a later run has superseded it. */
export interface CloudRunWriters {
  setOutputText: (text: string) => void;
  setIsProcessing: (on: boolean) => void;
  isLatestRun: (run: number) => boolean;
}

export const missingKeyText =
  "\u26A0\uFE0F Missing API Key. Please open Settings (gear icon) to add your DeroDiv API Key.";

const placeholders: Record<string, string> = {
  cloud_rephrase: "Loading cloud AI rephraser...",
  cloud_detect: "Analyzing text with Neural Engine...",
  cloud_translate: "Translating via NLLB Neural Engine...",
};

const requests: Record<string, (run: CloudRun) => Promise<string>> = {
  cloud_rephrase: (run) => rephraseText(run.inputText, run.activeModifier, run.apiKey),
  cloud_detect: (run) => detectAiText(run.inputText),
  cloud_translate: (run) => translateText(run.inputText, run.activeModifier),
};

/**
 * Runs one cloud tool for one pipeline run. The immediate writes (missing-key text, processing
 * mark, waiting text) are made at once; the reply is written only if the run is still the latest
 * when it arrives. Resolves when the run is over; never rejects.
 */
export async function runCloudTool(run: CloudRun, writers: CloudRunWriters): Promise<void> {
  if (run.activeTool === "cloud_rephrase" && run.apiKey === "") {
    writers.setOutputText(missingKeyText);
    writers.setIsProcessing(false);
    return;
  }
  writers.setIsProcessing(true);
  const send = Object.hasOwn(requests, run.activeTool) ? requests[run.activeTool] : undefined;
  if (send === undefined) {
    // A "cloud_" id that names no cloud tool sends nothing and passes the text through.
    writers.setIsProcessing(false);
    writers.setOutputText(run.inputText);
    return;
  }
  writers.setOutputText(placeholders[run.activeTool]);
  const text = await send(run);
  if (writers.isLatestRun(run.run)) {
    writers.setIsProcessing(false);
    writers.setOutputText(text);
  }
}
