import { describe, expect, it } from "vitest";
import { analyzeKeywords, conceptGroups, keywordStopWords, type KeywordEntry } from "./index";

type Row = [word: string, count: number, percentage: string, includedSynonyms?: string];

function entries(rows: Row[]): KeywordEntry[] {
  return rows.map(([word, count, percentage, includedSynonyms]) => ({
    word,
    isConcept: includedSynonyms !== undefined,
    includedSynonyms: includedSynonyms ?? "",
    count,
    percentage,
  }));
}

describe("analyzeKeywords", () => {
  it.each<[text: string, expected: Row[]]>([
    ["", []],
    [" \n\t\u3000", []],
    ["a b c!", []],
    ["the and that", []],
    ["I am a cat", [["cat", 1, "100.0"]]],
    ["the data", [["data", 1, "50.0"]]],
    [
      "Don't stop-start",
      [
        ["dont", 1, "50.0"],
        ["stopstart", 1, "50.0"],
      ],
    ],
    ["The key is key", [["IMPORTANT (Concept)", 2, "66.7", "key"]]],
    ["Big huge big LARGE", [["LARGE (Concept)", 4, "100.0", "big, huge, large"]]],
    [
      "zeta 2024 alpha 100 007",
      [
        ["100", 1, "20.0"],
        ["2024", 1, "20.0"],
        ["zeta", 1, "20.0"],
        ["alpha", 1, "20.0"],
        ["007", 1, "20.0"],
      ],
    ],
    [
      `data${" info".repeat(15)}`,
      [
        ["info", 15, "93.8"],
        ["data", 1, "6.3"],
      ],
    ],
    [
      "caf\u00e9 caf\u00e9 \u00fcber",
      [
        ["caf", 2, "66.7"],
        ["ber", 1, "33.3"],
      ],
    ],
    [
      "speedy rapid use apply fast",
      [
        ["QUICK (Concept)", 3, "60.0", "speedy, rapid, fast"],
        ["USE (Concept)", 2, "40.0", "use, apply"],
      ],
    ],
    [
      "4294967295 4294967294 999",
      [
        ["999", 1, "33.3"],
        ["4294967294", 1, "33.3"],
        ["4294967295", 1, "33.3"],
      ],
    ],
    [
      "constructor toString constructor",
      [
        ["constructor", 2, "66.7"],
        ["tostring", 1, "33.3"],
      ],
    ],
  ])("%j gives %j", (text, rows) => {
    expect(analyzeKeywords(text)).toEqual(entries(rows));
  });

  it("lists the first fifty of sixty words that each occur once", () => {
    const words = Array.from(
      { length: 60 },
      (_, index) => `word${String.fromCharCode(97 + (index % 26))}${index}`,
    );
    const result = analyzeKeywords(words.join(" "));
    expect(result.map((entry) => entry.word)).toEqual(words.slice(0, 50));
    expect(result[0].percentage).toBe("1.7");
  });

  it("ranks by count and keeps first-occurrence order among equals", () => {
    const result = analyzeKeywords("beta alpha gamma alpha beta alpha");
    expect(result.map((entry) => [entry.word, entry.count])).toEqual([
      ["alpha", 3],
      ["beta", 2],
      ["gamma", 1],
    ]);
  });
});

describe("keyword tables", () => {
  it("holds 32 stop words and 18 concept words in four concepts", () => {
    expect(keywordStopWords.size).toBe(32);
    expect(conceptGroups.size).toBe(18);
    expect(new Set(conceptGroups.values())).toEqual(
      new Set(["LARGE (Concept)", "IMPORTANT (Concept)", "QUICK (Concept)", "USE (Concept)"]),
    );
  });
});
