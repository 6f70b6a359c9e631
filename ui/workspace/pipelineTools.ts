import { runCloudTool } from "../cloud/runCloudTool";
import { runLocalTool } from "./engineStub";
import type { PipelineTools } from "./processInput";

export const pipelineTools: PipelineTools = { runLocalTool, runCloudTool };
