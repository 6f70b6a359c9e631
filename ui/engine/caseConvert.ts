import { whitespaceClass, whitespaceRun } from "./charClasses";

const caseFailure = "Error converting case";

const wordToPieceEnd = new RegExp(`[A-Za-z0-9_][^${whitespaceClass}]*`, "g");
const wordStartOrCapital = /(?<![A-Za-z0-9_])[A-Za-z0-9_]|[A-Z]/g;
// Acronym (giving capitals back until a capitalised word or a boundary follows), word
// with trailing digits, lone capital, digit run: the first alternative that fits wins.
const snakeToken = /[A-Z]{2,}(?=[A-Z][a-z]|\b)|[A-Z]?[a-z]+[0-9]*|[A-Z]|[0-9]+/g;

/**
 * Capitalises the first ASCII word character of every whitespace-free piece and
 * lower-cases the rest of the piece from there on.
 */
export function toTitleCase(text: string): string {
  try {
    if (text === "") return "";
    return text.replace(
      wordToPieceEnd,
      (stretch) => stretch[0].toUpperCase() + stretch.slice(1).toLowerCase(),
    );
  } catch {
    return caseFailure;
  }
}

/**
 * Capitalises word starts and keeps existing capitals, lower-cases the very first
 * character and deletes all whitespace.
 */
export function toCamelCase(text: string): string {
  try {
    if (text === "") return "";
    const cased = text.replace(wordStartOrCapital, (char, offset: number) =>
      offset === 0 ? char.toLowerCase() : char.toUpperCase(),
    );
    return cased.replace(whitespaceRun, "");
  } catch {
    return caseFailure;
  }
}

/**
 * Joins the ASCII words, acronyms and numbers of the text in small letters with "_";
 * a text without any of them keeps its characters with whitespace runs turned into "_".
 */
export function toSnakeCase(text: string): string {
  try {
    if (text === "") return "";
    const tokens = text.match(snakeToken);
    if (tokens !== null) return tokens.join("_").toLowerCase();
    return text.replace(whitespaceRun, "_").toLowerCase();
  } catch {
    return caseFailure;
  }
}
