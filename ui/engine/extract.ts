/** Pattern of the e-mail extraction tool. */
export const emailRegex = String.raw`[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,}`;

/** Pattern of the URL extraction tool. */
export const urlRegex = String.raw`https?:\/\/(www\.)?[-a-zA-Z0-9@:%._\+~#=]{1,256}\.[a-zA-Z0-9()]{1,6}\b([-a-zA-Z0-9()@:%_\+.~#?&//=]*)`;

/**
 * Every whole, non-overlapping match of the pattern, in text order. A pattern that does
 * not compile, or any failure during the search, gives the empty list.
 */
export function extractMatches(text: string, pattern: string): string[] {
  if (text === "" || pattern === "") return [];
  try {
    const matcher = new RegExp(pattern, "gm");
    return text.match(matcher) ?? [];
  } catch {
    return [];
  }
}
