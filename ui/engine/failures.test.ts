import { afterEach, describe, expect, it, vi } from "vitest";

// The library calls are the only steps that can fail for a text argument, so they are
// made to fail here to reach the guards.
vi.mock("syllable", () => ({
  syllable: () => {
    throw new Error("syllable failed");
  },
}));

vi.mock("csv-parse/browser/esm/sync", () => ({
  parse: () => {
    throw {};
  },
}));

const { measureReadability, csvToMarkdown, runLocalTool } = await import("./index");

afterEach(() => {
  vi.restoreAllMocks();
});

describe("guarded failures", () => {
  it("gives the zero report and logs Metrics Error when measuring fails", () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(measureReadability("Some words here.")).toEqual({
      words: 0,
      chars: 0,
      sentences: 0,
      grade: "0",
    });
    expect(runLocalTool("readability", "Some words here.")).toBe(
      "Grade Level: 0\nWords: 0\nSentences: 0\nCharacters: 0",
    );
    expect(log).toHaveBeenCalledWith("Metrics Error", expect.any(Error));
  });

  it("reports a CSV failure without a message as an invalid format", () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(csvToMarkdown("a,b")).toBe("Error parsing CSV data: Invalid format.");
    expect(log).toHaveBeenCalledWith("CSV Parse Error", {});
  });
});
