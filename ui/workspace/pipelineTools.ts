import { runCloudTool } from "../cloud/runCloudTool";
import { runLocalTool } from "../engine";
import type { PipelineTools } from "./processInput";

export const pipelineTools: PipelineTools = { runLocalTool, runCloudTool };
