import { whitespaceClass } from "./charClasses";

// Zero-width characters that pasted text often carries; U+FEFF is whitespace as well.
const blankOrInvisibleRun = new RegExp(`[${whitespaceClass}\\u200b\\u200c\\u200d]+`, "g");
const doubleQuotePair = /"([^"]*)"/g;
const singleQuotePair = /'([^']*)'/g;
const cleanFailure = "Error cleaning text. Please check the input format.";

/**
 * Collapses whitespace and zero-width characters to single spaces (the result is one
 * line), curls straight quotes pairwise from the left and trims both ends.
 */
export function cleanText(text: string): string {
  try {
    if (text === "") return "";
    let result = text.replace(blankOrInvisibleRun, " ");
    result = result.replace(doubleQuotePair, "\u201c$1\u201d");
    result = result.replace(singleQuotePair, "\u2018$1\u2019");
    // Only a single space can be left at either end after the collapse.
    const start = result.startsWith(" ") ? 1 : 0;
    const end = result.endsWith(" ") && result.length > start ? result.length - 1 : result.length;
    return result.slice(start, end);
  } catch (error) {
    console.error("Text Cleaner Error", error);
    return cleanFailure;
  }
}
