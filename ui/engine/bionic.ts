import { nonWhitespaceRun } from "./charClasses";

// A piece qualifies only with exactly one run of word characters in it.
const singleWordPiece = /^([^A-Za-z0-9_]*)([A-Za-z0-9_]+)([^A-Za-z0-9_]*)$/;

/**
 * Marks the first half (rounded up) of every single-word piece with "<b>" tags; all
 * whitespace and every other piece are copied unchanged, and nothing is escaped.
 */
export function toBionicReading(text: string): string {
  if (text === "") return "";
  return text.replace(nonWhitespaceRun, (piece) => {
    const parts = singleWordPiece.exec(piece);
    if (parts === null) return piece;
    const [, lead, word, trail] = parts;
    const bold = Math.ceil(word.length / 2);
    return `${lead}<b>${word.slice(0, bold)}</b>${word.slice(bold)}${trail}`;
  });
}
