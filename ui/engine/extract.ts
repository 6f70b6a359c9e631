/** Pattern of the e-mail extraction tool. */
export const emailRegex = String.raw`[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,}`;

/** Pattern of the URL extraction tool. */
export const urlRegex = String.raw`https?:\/\/(www\.)?[-a-zA-Z0-9@:%._\+~#=]{1,256}\.[a-zA-Z0-9()]{1,6}\b([-a-zA-Z0-9()@:%_\+.~#?&//=]*)`;

const isLetterCode = (code: number) =>
  (code >= 0x61 && code <= 0x7a) || (code >= 0x41 && code <= 0x5a);
const isDigitCode = (code: number) => code >= 0x30 && code <= 0x39;
// [a-zA-Z0-9.-]
const isDomainCode = (code: number) =>
  isLetterCode(code) || isDigitCode(code) || code === 0x2e || code === 0x2d;
// [a-zA-Z0-9._%+-]
const isLocalCode = (code: number) =>
  isDomainCode(code) || code === 0x5f || code === 0x25 || code === 0x2b;

// End of "[a-zA-Z0-9.-]+\.[a-zA-Z]{2,}" matched at `from`, or -1: the greedy run gives back
// up to the last dot that two letters follow, then the letters run as far as they go.
function domainEnd(text: string, from: number): number {
  let runEnd = from;
  while (runEnd < text.length && isDomainCode(text.charCodeAt(runEnd))) runEnd += 1;
  for (let dot = runEnd - 1; dot > from; dot -= 1) {
    if (
      text.charCodeAt(dot) === 0x2e &&
      isLetterCode(text.charCodeAt(dot + 1)) &&
      isLetterCode(text.charCodeAt(dot + 2))
    ) {
      let end = dot + 3;
      while (end < text.length && isLetterCode(text.charCodeAt(end))) end += 1;
      return end;
    }
  }
  return -1;
}

// The matches of emailRegex in linear time. A backtracking search retries the local part
// at every position of a long run without "@" (quadratic: a 40,000-character run takes
// seconds). "@" is no local-part character, so a match can only start where a run of them
// starts (or where the previous match ended) and only when "@" ends that run.
function findEmails(text: string): string[] {
  const matches: string[] = [];
  let start = 0;
  while (start < text.length) {
    if (!isLocalCode(text.charCodeAt(start))) {
      start += 1;
      continue;
    }
    let runEnd = start + 1;
    while (runEnd < text.length && isLocalCode(text.charCodeAt(runEnd))) runEnd += 1;
    if (text.charCodeAt(runEnd) === 0x40) {
      const end = domainEnd(text, runEnd + 1);
      if (end >= 0) {
        matches.push(text.slice(start, end));
        start = end;
        continue;
      }
    }
    start = runEnd + 1;
  }
  return matches;
}

/**
 * Every whole, non-overlapping match of the pattern, in text order. A pattern that does
 * not compile, or any failure during the search, gives the empty list.
 */
export function extractMatches(text: string, pattern: string): string[] {
  if (text === "" || pattern === "") return [];
  try {
    if (pattern === emailRegex) return findEmails(text);
    const matcher = new RegExp(pattern, "gm");
    return text.match(matcher) ?? [];
  } catch {
    return [];
  }
}
