import { describe, expect, it } from "vitest";
import {
  analyzeVocabulary,
  levelRanks,
  simplifyText,
  vocabularyLevels,
  type StudyItem,
} from "./index";

type Case = [input: string, expected: string];

describe("analyzeVocabulary", () => {
  it.each<[text: string, level: string, studyList: StudyItem[]]>([
    ["", "A1 - Beginner", []],
    [" \n\t", "A1 - Beginner", []],
    ["!!!", "A1 - Beginner", []],
    ["Hello world", "A1 - Beginner", []],
    [
      "The crucial algorithm",
      "B2 - Upper Intermediate",
      [
        { word: "algorithm", level: "B2" },
        { word: "crucial", level: "B2", simplerSynonym: "important" },
      ],
    ],
    [
      "Ubiquitous paradigm",
      "C2 - Mastery",
      [
        { word: "paradigm", level: "C1" },
        { word: "ubiquitous", level: "C2", simplerSynonym: "everywhere" },
      ],
    ],
    ["By and large, we give up.", "C1 - Advanced", [{ word: "by and large", level: "C1" }]],
    ["state of the art", "A1 - Beginner", []],
    ["state-of-the-art", "A1 - Beginner", []],
    [
      "crucial crucial crucial hello",
      "B2 - Upper Intermediate",
      [{ word: "crucial", level: "B2", simplerSynonym: "important" }],
    ],
    ["the hello apple run beautiful", "A2 - Elementary", []],
    ["the beautiful large hello huge", "B1 - Intermediate", []],
    ["big large huge", "B1 - Intermediate", []],
    ["GIVE\tUP", "B2 - Upper Intermediate", []],
    ["give\u00e9up", "B2 - Upper Intermediate", []],
    [
      "gigantic commence utilize EPISTEMOLOGICAL idiosyncrasy",
      "C2 - Mastery",
      [
        { word: "commence", level: "C1", simplerSynonym: "start" },
        { word: "epistemological", level: "C2" },
        { word: "gigantic", level: "B2", simplerSynonym: "huge" },
        { word: "idiosyncrasy", level: "C2" },
        { word: "utilize", level: "C1", simplerSynonym: "use" },
      ],
    ],
  ])("%j is %j", (text, level, studyList) => {
    expect(analyzeVocabulary(text)).toEqual({ level, studyList });
  });

  it("leaves the synonym out of a study item that has none", () => {
    const [item] = analyzeVocabulary("algorithm").studyList;
    expect(Object.keys(item)).toEqual(["word", "level"]);
  });
});

describe("simplifyText", () => {
  it.each<Case>([
    ["", ""],
    ["  ", "  "],
    [
      "The Crucial, UBIQUITOUS utilization of gigantic-size tools commenced.",
      "The important, everywhere utilization of huge-size tools commenced.",
    ],
    ["utilize's", "use's"],
    ["re-utilize", "re-use"],
    ["utilized utilize_x", "utilized utilize_x"],
    ["caf\u00e9crucial\u00e9", "caf\u00e9important\u00e9"],
    [
      "Commence the algorithm; by and large paradigm.",
      "start the algorithm; by and large paradigm.",
    ],
    ["gigantic crucial", "huge important"],
  ])("%j becomes %j", (input, expected) => {
    expect(simplifyText(input)).toBe(expected);
  });
});

describe("vocabulary tables", () => {
  it("holds 27 entries in the order of simplification and seven ranks", () => {
    const keys = [...vocabularyLevels.keys()];
    expect(keys).toHaveLength(27);
    expect(keys.slice(0, 3)).toEqual(["the", "hello", "apple"]);
    expect(keys.slice(-2)).toEqual(["by and large", "state of the art"]);
    expect(levelRanks).toEqual({ A1: 1, A2: 2, B1: 3, B2: 4, C1: 5, C2: 6, Unknown: 0 });
  });
});
