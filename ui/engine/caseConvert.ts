import { isWhitespaceCode, isWordCode, whitespaceClass, whitespaceRun } from "./charClasses";

const caseFailure = "Error converting case";

const wordToPieceEnd = new RegExp(`[A-Za-z0-9_][^${whitespaceClass}]*`, "g");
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
    // One pass: copy unchanged stretches in slices and write only the characters that change.
    let result = "";
    let copyFrom = 0;
    let afterWord = false;
    for (let index = 0; index < text.length; index += 1) {
      const code = text.charCodeAt(index);
      if (isWhitespaceCode(code)) {
        result += text.slice(copyFrom, index);
        copyFrom = index + 1;
        afterWord = false;
        continue;
      }
      const isWord = isWordCode(code);
      const isCapital = code >= 0x41 && code <= 0x5a;
      if (isCapital || (isWord && !afterWord)) {
        const isSmall = code >= 0x61 && code <= 0x7a;
        const changed =
          index === 0 ? (isCapital ? code + 0x20 : code) : isSmall ? code - 0x20 : code;
        if (changed !== code) {
          result += text.slice(copyFrom, index) + String.fromCharCode(changed);
          copyFrom = index + 1;
        }
      }
      afterWord = isWord;
    }
    return result + text.slice(copyFrom);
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
