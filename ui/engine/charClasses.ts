// The text tools work with fixed character classes instead of the engine's own \s and
// locale rules, so every tool treats the same characters alike on every platform.

/** Source of a character class body: the whitespace characters the tools know. */
export const whitespaceClass =
  "\\t-\\r \\u00a0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000\\ufeff";

/** One maximal run of whitespace (global). */
export const whitespaceRun = new RegExp(`[${whitespaceClass}]+`, "g");

/** One maximal run of non-whitespace (global). */
export const nonWhitespaceRun = new RegExp(`[^${whitespaceClass}]+`, "g");

const blankText = new RegExp(`^[${whitespaceClass}]*$`);

/** True for the empty text and for a text of whitespace only. */
export function isBlank(text: string): boolean {
  return blankText.test(text);
}

/** Counts the matches of a global pattern without building the list of them. */
export function countMatches(text: string, pattern: RegExp): number {
  let count = 0;
  pattern.lastIndex = 0;
  while (pattern.exec(text) !== null) count += 1;
  return count;
}
