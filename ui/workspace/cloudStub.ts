import type { CloudToolRun } from "./processInput";

// Stand-in for the cloud client until ui/cloud lands: it sends nothing, so like a cloud id that
// names no cloud tool, the mark goes on and off at once and the output is the input unchanged.
export function runCloudTool(run: CloudToolRun): void {
  run.setIsProcessing(true);
  run.setIsProcessing(false);
  run.setOutputText(run.inputText);
}
