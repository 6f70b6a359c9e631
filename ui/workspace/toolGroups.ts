export interface ToolOption {
  id: string;
  icon: string;
  label: string;
}

export interface ToolGroup {
  group: string;
  isCloud: boolean;
  options: ToolOption[];
}

export const CLOUD_TOOL_PREFIX = "cloud_";
export const DEFAULT_TOOL_ID = "title";

export const toolGroups: readonly ToolGroup[] = [
  {
    group: "\u2601\uFE0F Cloud AI Tools",
    isCloud: true,
    options: [
      { id: "cloud_rephrase", icon: "\u{1F916}", label: "AI Rephraser" },
      { id: "cloud_translate", icon: "\u{1F30D}", label: "Universal Translator" },
      { id: "cloud_detect", icon: "\u{1F575}\uFE0F", label: "Neural AI Detector" },
    ],
  },
  {
    group: "\u{1F512} Local Tools",
    isCloud: false,
    options: [
      { id: "title", icon: "Aa", label: "Title Case" },
      { id: "camel", icon: "\u{1F42A}", label: "camelCase" },
      { id: "snake", icon: "\u{1F40D}", label: "snake_case" },
      { id: "clean", icon: "\u{1F9F9}", label: "Clean Text" },
      { id: "sort", icon: "\u{1F524}", label: "Sort List" },
      { id: "emails", icon: "\u2709\uFE0F", label: "Extract Emails" },
      { id: "urls", icon: "\u{1F517}", label: "Extract URLs" },
      { id: "simplify", icon: "\u{1F388}", label: "Simplify Text" },
      { id: "readability", icon: "\u{1F4DA}", label: "Readability Metrics" },
      { id: "keywords", icon: "\u{1F511}", label: "Analyze Keywords" },
      { id: "vocabulary", icon: "\u{1F393}", label: "Vocabulary Level" },
      { id: "bionic", icon: "\u{1F441}\uFE0F", label: "Bionic Reading (HTML)" },
      { id: "csv2md", icon: "\u{1F4CA}", label: "CSV to Markdown" },
    ],
  },
];

export function isCloudToolId(toolId: string): boolean {
  return toolId.startsWith(CLOUD_TOOL_PREFIX);
}

/** The option shown for a tool id; an id outside the catalogue shows the first local tool. */
export function findToolOption(toolId: string): ToolOption {
  for (const group of toolGroups) {
    const option = group.options.find((candidate) => candidate.id === toolId);
    if (option) return option;
  }
  const fallback = toolGroups.find((group) => !group.isCloud)?.options[0];
  if (!fallback) throw new Error("the tool catalogue has no local tool");
  return fallback;
}
