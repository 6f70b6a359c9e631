import { describe, expect, it } from "vitest";
import { runLocalTool } from "./index";

type Case = [toolId: string, input: string, expected: string];

describe("runLocalTool", () => {
  it.each<Case>([
    ["clean", ' a\u200bb  "c" ', "a b \u201cc\u201d"],
    ["title", "hello wORLD", "Hello World"],
    ["camel", "Hello big world", "helloBigWorld"],
    ["snake", "getXMLResponse", "get_xml_response"],
    ["sort", "b\na", "a\nb"],
    ["emails", "no address", "No emails found"],
    ["emails", "  \n ", "No emails found"],
    ["emails", "x@a.io, y@b.io and x@a.io", "x@a.io\ny@b.io\nx@a.io"],
    ["emails", "only ann@example.com", "ann@example.com"],
    ["urls", "nothing here", "No URLs found"],
    ["urls", "https://a.io/x, http://b.org", "https://a.io/x\nhttp://b.org"],
    ["simplify", "A crucial step.", "A important step."],
    [
      "readability",
      "The cat sat on the mat.",
      "Grade Level: 0\nWords: 6\nSentences: 1\nCharacters: 23",
    ],
    ["readability", "   ", "Grade Level: 0\nWords: 0\nSentences: 0\nCharacters: 0"],
    [
      "readability",
      `${"cat ".repeat(1499)}cat.`,
      "Grade Level: 581\nWords: 1500\nSentences: 1\nCharacters: 6000",
    ],
    ["keywords", "the and a of", ""],
    [
      "keywords",
      "data and more data here",
      "data (2 times, 40.0%) - Keyword\nmore (1 times, 20.0%) - Keyword\nhere (1 times, 20.0%) - Keyword",
    ],
    ["keywords", "The key is key", "IMPORTANT (Concept) (2 times, 66.7%) - Concept: key"],
    [
      "keywords",
      `data${" filler".repeat(7)}`,
      "filler (7 times, 87.5%) - Keyword\ndata (1 times, 12.5%) - Keyword",
    ],
    ["vocabulary", "Hello world", "Overall Level: A1 - Beginner\n\nStudy List:\n"],
    [
      "vocabulary",
      "The crucial algorithm",
      'Overall Level: B2 - Upper Intermediate\n\nStudy List:\n- algorithm (B2)\n- crucial (B2) -> Try "important"',
    ],
    ["bionic", "Hello world", "<b>Hel</b>lo <b>wor</b>ld"],
    ["csv2md", "name,age\nAnn,30\nBob", "| name | age |\n| --- | --- |\n| Ann | 30 |\n| Bob |  |"],
    ["rephrase", "Left as it is.", "Left as it is."],
    ["", "Left as it is.", "Left as it is."],
    ["CLEAN", "  a  ", "  a  "],
  ])("%s, case %#", (toolId, input, expected) => {
    expect(runLocalTool(toolId, input)).toBe(expected);
  });
});
