import { isBlank, whitespaceClass, whitespaceRun } from "./charClasses";

export interface KeywordTally {
  count: number;
  isConcept: boolean;
  originalWords: string[];
}

export interface KeywordEntry {
  word: string;
  isConcept: boolean;
  includedSynonyms: string;
  count: number;
  percentage: string;
}

/** Common English words: counted in the total, never listed. */
export const keywordStopWords: ReadonlySet<string> = new Set([
  "the",
  "and",
  "that",
  "have",
  "for",
  "not",
  "with",
  "you",
  "this",
  "but",
  "his",
  "from",
  "they",
  "we",
  "say",
  "her",
  "she",
  "or",
  "an",
  "will",
  "my",
  "one",
  "all",
  "would",
  "there",
  "their",
  "what",
  "are",
  "was",
  "were",
  "has",
  "had",
]);

const large = "LARGE (Concept)";
const important = "IMPORTANT (Concept)";
const quick = "QUICK (Concept)";
const use = "USE (Concept)";

/** Words folded into one concept label each; every other token is its own keyword. */
export const conceptGroups: ReadonlyMap<string, string> = new Map([
  ["big", large],
  ["huge", large],
  ["large", large],
  ["gigantic", large],
  ["enormous", large],
  ["important", important],
  ["crucial", important],
  ["key", important],
  ["major", important],
  ["vital", important],
  ["fast", quick],
  ["quick", quick],
  ["rapid", quick],
  ["speedy", quick],
  ["use", use],
  ["utilize", use],
  ["employ", use],
  ["apply", use],
]);

const keywordLimit = 50;
const notTokenCharacter = new RegExp(`[^a-z0-9${whitespaceClass}]+`, "g");
const arrayIndexKey = /^(?:0|[1-9][0-9]{0,9})$/;
const largestIndexKey = 4294967294;

function isIndexKey(key: string): boolean {
  return arrayIndexKey.test(key) && Number(key) <= largestIndexKey;
}

// Keys that read as array indices come first in ascending value, the rest in order of
// first occurrence; the ranking's ties keep this order.
function tallyOrder(tally: Map<string, KeywordTally>): [string, KeywordTally][] {
  const indexKeys: [string, KeywordTally][] = [];
  const otherKeys: [string, KeywordTally][] = [];
  for (const item of tally) (isIndexKey(item[0]) ? indexKeys : otherKeys).push(item);
  indexKeys.sort((a, b) => Number(a[0]) - Number(b[0]));
  return indexKeys.concat(otherKeys);
}

/**
 * The 50 most frequent words of three or more letters or digits, stop words left out and
 * concept words folded, with each key's share of all counted tokens.
 */
export function analyzeKeywords(text: string): KeywordEntry[] {
  if (isBlank(text)) return [];
  const tokens = text
    .toLowerCase()
    .replace(notTokenCharacter, "")
    .split(whitespaceRun)
    .filter((token) => token.length >= 3);
  const total = tokens.length;
  const tally = new Map<string, KeywordTally>();
  for (const token of tokens) {
    if (keywordStopWords.has(token)) continue;
    const concept = conceptGroups.get(token);
    const key = concept ?? token;
    let entry = tally.get(key);
    if (entry === undefined) {
      entry = { count: 0, isConcept: concept !== undefined, originalWords: [] };
      tally.set(key, entry);
    }
    entry.count += 1;
    if (concept !== undefined && !entry.originalWords.includes(token)) {
      entry.originalWords.push(token);
    }
  }
  const ranked = tallyOrder(tally).sort((a, b) => b[1].count - a[1].count);
  return ranked.slice(0, keywordLimit).map(([word, { count, isConcept, originalWords }]) => {
    return {
      word,
      isConcept,
      includedSynonyms: originalWords.join(", "),
      count,
      percentage: ((count / total) * 100).toFixed(1),
    };
  });
}
