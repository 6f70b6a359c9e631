import { isBlank, whitespaceClass, whitespaceRun } from "./charClasses";

export type LevelId = "A1" | "A2" | "B1" | "B2" | "C1" | "C2";

export interface VocabularyEntry {
  level: LevelId;
  synonyms: readonly string[];
}

export interface StudyItem {
  word: string;
  level: LevelId;
  simplerSynonym?: string;
}

export interface VocabularyReport {
  level: string;
  studyList: StudyItem[];
}

/** Words and phrases with their level; the order is the order of simplification. */
export const vocabularyLevels: ReadonlyMap<string, VocabularyEntry> = new Map<
  string,
  VocabularyEntry
>([
  ["the", { level: "A1", synonyms: [] }],
  ["hello", { level: "A1", synonyms: ["hi", "greetings"] }],
  ["apple", { level: "A1", synonyms: [] }],
  ["run", { level: "A1", synonyms: ["jog", "sprint"] }],
  ["beautiful", { level: "A2", synonyms: ["pretty", "lovely"] }],
  ["big", { level: "A1", synonyms: ["large", "huge"] }],
  ["large", { level: "A2", synonyms: ["big", "huge"] }],
  ["everywhere", { level: "A2", synonyms: ["all over", "all around"] }],
  ["important", { level: "A2", synonyms: ["key", "major"] }],
  ["use", { level: "A1", synonyms: ["apply", "utilize"] }],
  ["help", { level: "A1", synonyms: ["assist", "aid"] }],
  ["start", { level: "A1", synonyms: ["begin", "commence"] }],
  ["analyze", { level: "B1", synonyms: ["examine", "study"] }],
  ["development", { level: "B1", synonyms: ["growth", "progress"] }],
  ["algorithm", { level: "B2", synonyms: ["procedure", "rule"] }],
  ["crucial", { level: "B2", synonyms: ["important", "critical"] }],
  ["huge", { level: "B1", synonyms: ["big", "large", "gigantic"] }],
  ["gigantic", { level: "B2", synonyms: ["huge", "enormous"] }],
  ["give up", { level: "B1", synonyms: ["quit", "surrender"] }],
  ["epistemological", { level: "C2", synonyms: ["philosophical", "cognitive"] }],
  ["ubiquitous", { level: "C2", synonyms: ["everywhere", "omnipresent"] }],
  ["paradigm", { level: "C1", synonyms: ["model", "pattern"] }],
  ["idiosyncrasy", { level: "C2", synonyms: ["peculiarity", "trait"] }],
  ["utilize", { level: "C1", synonyms: ["use", "employ"] }],
  ["commence", { level: "C1", synonyms: ["start", "begin"] }],
  ["by and large", { level: "C1", synonyms: ["mostly", "generally"] }],
  ["state of the art", { level: "C1", synonyms: ["modern", "newest"] }],
]);

/** Rank of each level id; "Unknown" marks a word outside the table. */
export const levelRanks: Readonly<Record<LevelId | "Unknown", number>> = Object.freeze({
  A1: 1,
  A2: 2,
  B1: 3,
  B2: 4,
  C1: 5,
  C2: 6,
  Unknown: 0,
});

// Entries from this rank up are study words and candidates for simplification.
const studyRank = 4;

const levelLabels: readonly [number, string][] = [
  [4.5, "C2 - Mastery"],
  [3.5, "C1 - Advanced"],
  [2.5, "B2 - Upper Intermediate"],
  [1.8, "B1 - Intermediate"],
  [1.2, "A2 - Elementary"],
];
const beginnerLabel = "A1 - Beginner";

/** The first synonym that is itself a table entry of a lower rank, if any. */
function simplerSynonymOf(entry: VocabularyEntry): string | undefined {
  const rank = levelRanks[entry.level];
  return entry.synonyms.find((synonym) => {
    const candidate = vocabularyLevels.get(synonym);
    return candidate !== undefined && levelRanks[candidate.level] < rank;
  });
}

const notTokenRun = new RegExp(`[^A-Za-z0-9_${whitespaceClass}]+`, "g");

function vocabularyTokens(text: string): string[] {
  // A run of other characters becomes one space: the split at whitespace runs gives the
  // same tokens as one space per character.
  return text
    .toLowerCase()
    .replace(notTokenRun, " ")
    .split(whitespaceRun)
    .filter((token) => token !== "");
}

// Only a token that begins some phrase key can start a phrase, so others skip the joins.
const phraseStarts: ReadonlySet<string> = new Set(
  [...vocabularyLevels.keys()].filter((key) => key.includes(" ")).map((key) => key.split(" ")[0]),
);

// Distinct table entries in order of first occurrence; phrases of three and then two
// words are tried before the single word, and a recorded phrase swallows its words.
function distinctEntries(tokens: readonly string[]): Map<string, VocabularyEntry> {
  const found = new Map<string, VocabularyEntry>();
  const record = (key: string, entry: VocabularyEntry) => {
    if (!found.has(key)) found.set(key, entry);
  };
  let index = 0;
  while (index < tokens.length) {
    const token = tokens[index];
    if (phraseStarts.has(token)) {
      if (index + 3 <= tokens.length) {
        const phrase = `${token} ${tokens[index + 1]} ${tokens[index + 2]}`;
        const entry = vocabularyLevels.get(phrase);
        if (entry !== undefined) {
          record(phrase, entry);
          index += 3;
          continue;
        }
      }
      if (index + 2 <= tokens.length) {
        const phrase = `${token} ${tokens[index + 1]}`;
        const entry = vocabularyLevels.get(phrase);
        if (entry !== undefined) {
          record(phrase, entry);
          index += 2;
          continue;
        }
      }
    }
    const entry = vocabularyLevels.get(token);
    if (entry !== undefined) record(token, entry);
    index += 1;
  }
  return found;
}

/**
 * Estimates the level of the text from the mean rank of the distinct table entries it
 * uses, and lists the entries of level B2 and above, each with a simpler synonym.
 */
export function analyzeVocabulary(text: string): VocabularyReport {
  try {
    if (isBlank(text)) return { level: beginnerLabel, studyList: [] };
    let sum = 0;
    let count = 0;
    const studyList: StudyItem[] = [];
    for (const [word, entry] of distinctEntries(vocabularyTokens(text))) {
      const rank = levelRanks[entry.level];
      sum += rank;
      count += 1;
      if (rank >= studyRank) {
        const simplerSynonym = simplerSynonymOf(entry);
        studyList.push(
          simplerSynonym === undefined
            ? { word, level: entry.level }
            : { word, level: entry.level, simplerSynonym },
        );
      }
    }
    const mean = count === 0 ? 0 : sum / count;
    const label = levelLabels.find(([threshold]) => mean >= threshold)?.[1] ?? beginnerLabel;
    studyList.sort((a, b) => (a.word < b.word ? -1 : a.word > b.word ? 1 : 0));
    return { level: label, studyList };
  } catch (error) {
    console.error("Vocabulary Analysis Error", error);
    return { level: "Error", studyList: [] };
  }
}

const wordCharacterBefore = "(?<![A-Za-z0-9_])";
const wordCharacterAfter = "(?![A-Za-z0-9_])";

// Keys are lower-case ASCII words and spaces; ignoring case in a non-Unicode pattern
// folds only ASCII letters onto them.
const simplifications: readonly [RegExp, string][] = [...vocabularyLevels]
  .filter(([, entry]) => levelRanks[entry.level] >= studyRank)
  .flatMap(([key, entry]): [RegExp, string][] => {
    const synonym = simplerSynonymOf(entry);
    if (synonym === undefined) return [];
    return [[new RegExp(`${wordCharacterBefore}${key}${wordCharacterAfter}`, "gi"), synonym]];
  });

/** Replaces the harder table words that stand as whole words by their simpler synonym. */
export function simplifyText(text: string): string {
  let result = text;
  for (const [pattern, synonym] of simplifications) {
    result = result.replace(pattern, () => synonym);
  }
  return result;
}
