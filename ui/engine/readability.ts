import { fleschKincaid } from "flesch-kincaid";
import { syllable as librarySyllables } from "syllable";
import { countMatches, isBlank, nonWhitespaceRun } from "./charClasses";

export interface ReadabilityReport {
  words: number;
  chars: number;
  sentences: number;
  grade: string;
}

const sentenceEndRun = /[.!?]+/g;

function zeroReport(): ReadabilityReport {
  return { words: 0, chars: 0, sentences: 0, grade: "0" };
}

/** English syllables of a whole text, as the syllable library counts them. */
export function countSyllables(text: string): number {
  return librarySyllables(text);
}

/** Flesch-Kincaid grade value; not-a-number when a count is 0. */
export function fleschKincaidGrade(sentence: number, word: number, syllable: number): number {
  return fleschKincaid({ sentence, word, syllable });
}

/**
 * Counts words, characters (UTF-16 code units of the untrimmed text) and sentence-ending
 * runs, and reports the Flesch-Kincaid grade as a whole number never below 0.
 */
export function measureReadability(text: string): ReadabilityReport {
  try {
    if (isBlank(text)) return zeroReport();
    const words = countMatches(text, nonWhitespaceRun);
    const chars = text.length;
    const sentences = countMatches(text, sentenceEndRun) || 1;
    const value = fleschKincaidGrade(sentences, words, countSyllables(text));
    // Halves round toward positive infinity; the floor at 0 comes after rounding.
    const grade = Number.isNaN(value) ? 0 : Math.max(0, Math.round(value));
    return { words, chars, sentences, grade: String(grade) };
  } catch (error) {
    console.error("Metrics Error", error);
    return zeroReport();
  }
}
