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

/** Whitespace test on one UTF-16 code unit, for loops that walk a text by hand. */
export function isWhitespaceCode(code: number): boolean {
  if (code <= 0x20) return code === 0x20 || (code >= 0x09 && code <= 0x0d);
  if (code < 0xa0) return false;
  return (
    code === 0xa0 ||
    code === 0x1680 ||
    (code >= 0x2000 && code <= 0x200a) ||
    code === 0x2028 ||
    code === 0x2029 ||
    code === 0x202f ||
    code === 0x205f ||
    code === 0x3000 ||
    code === 0xfeff
  );
}

/** A to Z, a to z, 0 to 9 or "_", on one UTF-16 code unit. */
export function isWordCode(code: number): boolean {
  return (
    (code >= 0x61 && code <= 0x7a) ||
    (code >= 0x41 && code <= 0x5a) ||
    (code >= 0x30 && code <= 0x39) ||
    code === 0x5f
  );
}
