// The text engine: pure functions of one text, shared by the workspace's local tools.
export { runLocalTool } from "./dispatch";
export { cleanText } from "./clean";
export { toCamelCase, toSnakeCase, toTitleCase } from "./caseConvert";
export { sortLines } from "./sortLines";
export { emailRegex, extractMatches, urlRegex } from "./extract";
export { toBionicReading } from "./bionic";
export { csvToMarkdown } from "./csv";
export {
  countSyllables,
  fleschKincaidGrade,
  measureReadability,
  type ReadabilityReport,
} from "./readability";
export {
  analyzeKeywords,
  conceptGroups,
  keywordStopWords,
  type KeywordEntry,
  type KeywordTally,
} from "./keywords";
export {
  analyzeVocabulary,
  levelRanks,
  simplifyText,
  vocabularyLevels,
  type LevelId,
  type StudyItem,
  type VocabularyEntry,
  type VocabularyReport,
} from "./vocabulary";
