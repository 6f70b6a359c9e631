import { isWhitespaceCode, isWordCode, whitespaceClass, whitespaceRun } from "./charClasses";

const caseFailure = "Error converting case";

const wordToPieceEnd = new RegExp(`[A-Za-z0-9_][^${whitespaceClass}]*`, "g");
const isCapitalCode = (code: number) => code >= 0x41 && code <= 0x5a;
const isSmallCode = (code: number) => code >= 0x61 && code <= 0x7a;
const isDigitCode = (code: number) => code >= 0x30 && code <= 0x39;

// Tokens of snake_case, taken from the left; at each position the first that fits wins:
//   acronym  [A-Z]{2,} followed by a capitalised word or a word boundary, giving capitals
//            back from its end as needed (JSONParser gives JSON, then Parser);
//   word     [A-Z]?[a-z]+[0-9]*;   lone capital [A-Z];   digit run [0-9]+.
// Written as a scan rather than a regular expression because backtracking retries the
// acronym at every capital of a long run without a boundary (quadratic).
function snakeTokens(text: string): string[] {
  const tokens: string[] = [];
  const length = text.length;
  let capitalsEnd = 0;
  let index = 0;
  while (index < length) {
    const code = text.charCodeAt(index);
    if (isCapitalCode(code)) {
      if (capitalsEnd <= index) {
        capitalsEnd = index + 1;
        while (capitalsEnd < length && isCapitalCode(text.charCodeAt(capitalsEnd)))
          capitalsEnd += 1;
      }
      const next = text.charCodeAt(capitalsEnd);
      // Inside a run of capitals only its very end can close an acronym: at a boundary
      // the whole rest of the run, before a small letter all but the last capital.
      const acronymEnd = isWordCode(next)
        ? isSmallCode(next)
          ? capitalsEnd - 1
          : -1
        : capitalsEnd;
      if (acronymEnd - index >= 2) {
        tokens.push(text.slice(index, acronymEnd));
        index = acronymEnd;
        continue;
      }
      if (isSmallCode(text.charCodeAt(index + 1))) {
        index = pushWord(text, index, index + 1, tokens);
        continue;
      }
      tokens.push(text[index]);
      index += 1;
    } else if (isSmallCode(code)) {
      index = pushWord(text, index, index, tokens);
    } else if (isDigitCode(code)) {
      let end = index + 1;
      while (end < length && isDigitCode(text.charCodeAt(end))) end += 1;
      tokens.push(text.slice(index, end));
      index = end;
    } else {
      index += 1;
    }
  }
  return tokens;
}

// Small letters from `smallFrom`, then digits; returns the index behind the word.
function pushWord(text: string, start: number, smallFrom: number, tokens: string[]): number {
  let end = smallFrom;
  while (end < text.length && isSmallCode(text.charCodeAt(end))) end += 1;
  while (end < text.length && isDigitCode(text.charCodeAt(end))) end += 1;
  tokens.push(text.slice(start, end));
  return end;
}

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
    const tokens = snakeTokens(text);
    if (tokens.length > 0) return tokens.join("_").toLowerCase();
    return text.replace(whitespaceRun, "_").toLowerCase();
  } catch {
    return caseFailure;
  }
}
