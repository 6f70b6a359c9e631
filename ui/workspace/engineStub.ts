// Stand-in for the text engine until ui/engine lands: every tool answers its input unchanged.
export function runLocalTool(_toolId: string, text: string): string {
  return text;
}
