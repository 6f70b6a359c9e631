import { isBlank } from "./charClasses";

/**
 * Sorts the non-blank lines by the user's locale collation. The sort is stable and lines
 * keep their exact text, a carriage return before the line feed included.
 */
export function sortLines(text: string): string {
  if (isBlank(text)) return "";
  const lines = text.split("\n").filter((line) => !isBlank(line));
  const collator = new Intl.Collator();
  return lines.sort(collator.compare).join("\n");
}
