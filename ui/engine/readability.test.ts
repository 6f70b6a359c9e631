import { afterEach, describe, expect, it, vi } from "vitest";
import {
  countSyllables,
  fleschKincaidGrade,
  measureReadability,
  type ReadabilityReport,
} from "./index";

afterEach(() => {
  vi.restoreAllMocks();
});

const zeroReport: ReadabilityReport = { words: 0, chars: 0, sentences: 0, grade: "0" };
const fortyCats = `${Array.from({ length: 40 }, () => "cat").join(" ")}.`;

describe("measureReadability", () => {
  it.each<[text: string, expected: ReadabilityReport]>([
    ["", zeroReport],
    [" \t\n\r\n\u3000\ufeff", zeroReport],
    ["123 456", { words: 2, chars: 7, sentences: 1, grade: "0" }],
    ["The cat sat on the mat.", { words: 6, chars: 23, sentences: 1, grade: "0" }],
    [fortyCats, { words: 40, chars: 160, sentences: 1, grade: "12" }],
    ["Wait... What?! Yes.", { words: 3, chars: 19, sentences: 3, grade: "0" }],
    ["No punctuation at all", { words: 4, chars: 21, sentences: 1, grade: "7" }],
    ["  Hello  ", { words: 1, chars: 9, sentences: 1, grade: "8" }],
    ["\u{1f600}", { words: 1, chars: 2, sentences: 1, grade: "0" }],
    ["Pi is 3.14, e.g. roughly.", { words: 5, chars: 25, sentences: 4, grade: "0" }],
    ["a\u00a0b\u2028c\u200bd", { words: 3, chars: 7, sentences: 1, grade: "1" }],
    [
      "Unbelievable extraordinary communication.",
      { words: 3, chars: 41, sentences: 1, grade: "49" },
    ],
  ])("%j gives %j", (text, expected) => {
    expect(measureReadability(text)).toEqual(expected);
  });

  it("keeps its fields in report order", () => {
    expect(Object.keys(measureReadability("One two."))).toEqual([
      "words",
      "chars",
      "sentences",
      "grade",
    ]);
  });
});

describe("countSyllables and fleschKincaidGrade", () => {
  it.each<[string, number]>([
    ["The cat sat on the mat.", 6],
    [fortyCats, 40],
    ["123 456", 0],
    ["\u{1f600}", 0],
    ["\u043f\u0440\u0438\u0432\u0435\u0442", 0],
  ])("%j has %i syllables", (text, expected) => {
    expect(countSyllables(text)).toBe(expected);
  });

  it("computes the grade formula and has no number for a zero count", () => {
    expect(fleschKincaidGrade(1, 6, 6)).toBeCloseTo(-1.45, 10);
    expect(fleschKincaidGrade(1, 40, 40)).toBeCloseTo(11.81, 10);
    expect(fleschKincaidGrade(1, 0, 3)).toBeNaN();
    expect(fleschKincaidGrade(1, 3, 0)).toBeNaN();
  });
});
