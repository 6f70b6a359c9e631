import { afterEach, describe, expect, it, vi } from "vitest";
import {
  cleanText,
  emailRegex,
  extractMatches,
  runLocalTool,
  toBionicReading,
  toCamelCase,
  toSnakeCase,
} from "./index";

const toolIds = [
  "clean",
  "title",
  "camel",
  "snake",
  "sort",
  "emails",
  "urls",
  "simplify",
  "readability",
  "keywords",
  "vocabulary",
  "bionic",
  "csv2md",
];

const whitespace = [
  "\t",
  "\n",
  "\v",
  "\f",
  "\r",
  " ",
  "\u00a0",
  "\u1680",
  "\u2000",
  "\u2001",
  "\u2002",
  "\u2003",
  "\u2004",
  "\u2005",
  "\u2006",
  "\u2007",
  "\u2008",
  "\u2009",
  "\u200a",
  "\u2028",
  "\u2029",
  "\u202f",
  "\u205f",
  "\u3000",
  "\ufeff",
];

// Pieces a random text is built from: every kind of character the tools treat differently.
const pieces = [
  ...whitespace,
  "\r\n",
  "\u0085",
  "\u180e",
  "\u200b",
  "\u200c",
  "\u200d",
  "a",
  "Z",
  "q",
  "7",
  "_",
  "word",
  "URL",
  "JSONParser",
  "data",
  "crucial",
  "the",
  "big",
  "by and large",
  "give up",
  "100",
  "007",
  "\u00e9",
  "\u00c9",
  "\u00df",
  "\u0130",
  "\u03a3",
  "\u043f\u0440\u0438",
  "\u6f22\u5b57",
  "\u0627\u0644",
  "\u212a",
  "\u{1f600}",
  "\u{1f469}\u200d\u{1f4bb}",
  "\ud800",
  "\udfff",
  "\udc00x",
  '"',
  "'",
  '""',
  ",",
  ".",
  "!",
  "?",
  "-",
  "|",
  "<",
  ">",
  "&",
  "(",
  ")",
  "@",
  "%",
  "+",
  "$",
  "ann@example.com",
  "x@y",
  "https://",
  "http://www.",
  "example.com/a?b=1",
  ":8080",
];

function randomSource(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let mixed = Math.imul(state ^ (state >>> 15), 1 | state);
    mixed = (mixed + Math.imul(mixed ^ (mixed >>> 7), 61 | mixed)) ^ mixed;
    return ((mixed ^ (mixed >>> 14)) >>> 0) / 4294967296;
  };
}

function randomTexts(count: number, seed: number): string[] {
  const next = randomSource(seed);
  return Array.from({ length: count }, () => {
    const length = 1 + Math.floor(next() * 60);
    let text = "";
    for (let index = 0; index < length; index += 1) {
      text += pieces[Math.floor(next() * pieces.length)];
    }
    return text;
  });
}

const texts = randomTexts(400, 20261217);
const anyWhitespace = new RegExp(`[${whitespace.join("")}]`);
const nonSpaceBlank = new RegExp(`[${whitespace.join("").replace(" ", "")}\u200b\u200c\u200d]`);

// The rule of camelCase written as directly as possible, to check the one-pass version.
function camelCaseByRule(text: string): string {
  return text
    .replace(/(?<![A-Za-z0-9_])[A-Za-z0-9_]|[A-Z]/g, (char, offset: number) =>
      offset === 0 ? char.toLowerCase() : char.toUpperCase(),
    )
    .replace(new RegExp(`[${whitespace.join("")}]+`, "g"), "");
}

// The same for snake_case, as its rule reads with backtracking.
function snakeCaseByRule(text: string): string {
  const tokens = text.match(/[A-Z]{2,}(?=[A-Z][a-z]|\b)|[A-Z]?[a-z]+[0-9]*|[A-Z]|[0-9]+/g);
  if (tokens !== null) return tokens.join("_").toLowerCase();
  return text.replace(new RegExp(`[${whitespace.join("")}]+`, "g"), "_").toLowerCase();
}

// Texts dense in capitals, digits and address characters, where the scans and the
// patterns they stand for are most likely to part.
const denseTexts = (() => {
  const next = randomSource(7);
  const dense = [
    "A",
    "B",
    "Z",
    "a",
    "b",
    "z",
    "0",
    "9",
    "_",
    "@",
    ".",
    "-",
    "+",
    "%",
    " ",
    "\u00e9",
    "co",
    "\n",
  ];
  return Array.from({ length: 3000 }, () => {
    let text = "";
    const length = 1 + Math.floor(next() * 30);
    for (let index = 0; index < length; index += 1)
      text += dense[Math.floor(next() * dense.length)];
    return text;
  });
})();

afterEach(() => {
  vi.restoreAllMocks();
});

describe("every tool on random texts", () => {
  it("returns a string and never fails past its own guard", () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    for (const text of texts) {
      for (const toolId of toolIds) {
        const result = runLocalTool(toolId, text);
        expect(typeof result, `${toolId} on ${JSON.stringify(text)}`).toBe("string");
        expect(result).not.toMatch(/^Error (cleaning text|converting case)/);
        expect(result).not.toMatch(/^Overall Level: Error/);
      }
    }
    // A quoted field left open is the one real failure among these texts.
    for (const [label] of log.mock.calls) expect(label).toBe("CSV Parse Error");
  });

  it("keeps the shape each text tool promises", () => {
    for (const text of texts) {
      const cleaned = cleanText(text);
      expect(cleaned).not.toMatch(nonSpaceBlank);
      expect(cleaned).not.toMatch(/ {2}|^ | $/);
      expect(toBionicReading(text).replace(/<\/?b>/g, "")).toBe(text);
      expect(toCamelCase(text)).not.toMatch(anyWhitespace);
      expect(toCamelCase(text)).toBe(camelCaseByRule(text));
    }
  });

  it("finds e-mail addresses and snake_case tokens exactly as the patterns do", () => {
    for (const text of [...texts, ...denseTexts]) {
      expect(extractMatches(text, emailRegex), JSON.stringify(text)).toEqual(
        text.match(new RegExp(emailRegex, "gm")) ?? [],
      );
      expect(toSnakeCase(text), JSON.stringify(text)).toBe(snakeCaseByRule(text));
    }
  });
});
