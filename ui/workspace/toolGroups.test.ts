import { describe, expect, it } from "vitest";
import { findToolOption, isCloudToolId, toolGroups } from "./toolGroups";

const codePoints = (text: string) =>
  [...text].map((c) => c.codePointAt(0)?.toString(16).toUpperCase());

describe("toolGroups", () => {
  it("holds the cloud group and the local group with their tools in order", () => {
    expect(toolGroups.map((g) => [g.group, g.isCloud, g.options.map((o) => o.id)])).toEqual([
      ["\u2601\uFE0F Cloud AI Tools", true, ["cloud_rephrase", "cloud_translate", "cloud_detect"]],
      [
        "\u{1F512} Local Tools",
        false,
        [
          "title",
          "camel",
          "snake",
          "clean",
          "sort",
          "emails",
          "urls",
          "simplify",
          "readability",
          "keywords",
          "vocabulary",
          "bionic",
          "csv2md",
        ],
      ],
    ]);
  });

  it.each([
    ["cloud_detect", ["1F575", "FE0F"], "Neural AI Detector"],
    ["emails", ["2709", "FE0F"], "Extract Emails"],
    ["bionic", ["1F441", "FE0F"], "Bionic Reading (HTML)"],
    ["title", ["41", "61"], "Title Case"],
    ["csv2md", ["1F4CA"], "CSV to Markdown"],
  ])("gives %s its icon and label", (id, icon, label) => {
    const option = findToolOption(id);
    expect(codePoints(option.icon)).toEqual(icon);
    expect(option.label).toBe(label);
  });

  it("has unique ids, and exactly the cloud group's ids begin with cloud_", () => {
    const ids = toolGroups.flatMap((g) => g.options.map((o) => o.id));
    expect(new Set(ids).size).toBe(16);
    for (const group of toolGroups) {
      for (const option of group.options) expect(isCloudToolId(option.id)).toBe(group.isCloud);
    }
  });

  it("falls back to Title Case for an unknown id", () => {
    expect(findToolOption("shout").id).toBe("title");
  });
});
