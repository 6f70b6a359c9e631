import { cleanText } from "./clean";
import { toCamelCase, toSnakeCase, toTitleCase } from "./caseConvert";
import { csvToMarkdown } from "./csv";
import { emailRegex, extractMatches, urlRegex } from "./extract";
import { toBionicReading } from "./bionic";
import { analyzeKeywords, type KeywordEntry } from "./keywords";
import { measureReadability, type ReadabilityReport } from "./readability";
import { sortLines } from "./sortLines";
import { analyzeVocabulary, simplifyText, type VocabularyReport } from "./vocabulary";

function matchLines(matches: string[], noneFound: string): string {
  return matches.length === 0 ? noneFound : matches.join("\n");
}

function readabilityLines(report: ReadabilityReport): string {
  return [
    `Grade Level: ${report.grade}`,
    `Words: ${report.words}`,
    `Sentences: ${report.sentences}`,
    `Characters: ${report.chars}`,
  ].join("\n");
}

function keywordLines(entries: KeywordEntry[]): string {
  return entries
    .map((entry) => {
      const head = `${entry.word} (${entry.count} times, ${entry.percentage}%)`;
      return entry.isConcept ? `${head} - Concept: ${entry.includedSynonyms}` : `${head} - Keyword`;
    })
    .join("\n");
}

function vocabularyLines(report: VocabularyReport): string {
  const items = report.studyList.map((item) => {
    const line = `- ${item.word} (${item.level})`;
    return item.simplerSynonym === undefined ? line : `${line} -> Try "${item.simplerSynonym}"`;
  });
  return `Overall Level: ${report.level}\n\nStudy List:\n${items.join("\n")}`;
}

/**
 * Runs the local tool with the given id over the text and returns the output text; an id
 * that names no local tool gives the text back unchanged. Failures the tools do not
 * guard themselves are left to the caller.
 */
export function runLocalTool(toolId: string, text: string): string {
  switch (toolId) {
    case "clean":
      return cleanText(text);
    case "title":
      return toTitleCase(text);
    case "camel":
      return toCamelCase(text);
    case "snake":
      return toSnakeCase(text);
    case "sort":
      return sortLines(text);
    case "emails":
      return matchLines(extractMatches(text, emailRegex), "No emails found");
    case "urls":
      return matchLines(extractMatches(text, urlRegex), "No URLs found");
    case "simplify":
      return simplifyText(text);
    case "readability":
      return readabilityLines(measureReadability(text));
    case "keywords":
      return keywordLines(analyzeKeywords(text));
    case "vocabulary":
      return vocabularyLines(analyzeVocabulary(text));
    case "bionic":
      return toBionicReading(text);
    case "csv2md":
      return csvToMarkdown(text);
    default:
      return text;
  }
}
