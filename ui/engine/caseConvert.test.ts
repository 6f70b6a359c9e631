import { describe, expect, it } from "vitest";
import { cleanText, sortLines, toCamelCase, toSnakeCase, toTitleCase } from "./index";

// Every whitespace character of the class, and the look-alikes that are not in it.
const allWhitespace =
  "\t\n\v\f\r \u00a0\u1680\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a\u2028\u2029\u202f\u205f\u3000\ufeff";

type Case = [input: string, expected: string];

describe("cleanText", () => {
  it.each<Case>([
    ["", ""],
    ["   \t\n ", ""],
    [allWhitespace, ""],
    ["First paragraph.\n\nSecond  one.\r\nThird", "First paragraph. Second one. Third"],
    ["a\u200bb", "a b"],
    ["a\u00a0b", "a b"],
    ["a\u200c\u200d \u200bb", "a b"],
    [`a${allWhitespace}b`, "a b"],
    ["a\u0085b\u180ec", "a\u0085b\u180ec"],
    ['say "hi" and "bye"', "say \u201chi\u201d and \u201cbye\u201d"],
    ['"one" "two', '\u201cone\u201d "two'],
    ['""', "\u201c\u201d"],
    ['"a "b" c', '\u201ca \u201db" c'],
    ["it's 'fine'", "it\u2018s \u2019fine'"],
    ["'a' \"b\"", "\u2018a\u2019 \u201cb\u201d"],
    ["  padded  ", "padded"],
    ['" spaced "', "\u201c spaced \u201d"],
  ])("%j becomes %j", (input, expected) => {
    expect(cleanText(input)).toBe(expected);
  });
});

describe("toTitleCase", () => {
  it.each<Case>([
    ["", ""],
    ["   ", "   "],
    ["hello wORLD-foo o'neil", "Hello World-foo O'neil"],
    ["(hello) mcDONALD's iPhone", "(Hello) Mcdonald's Iphone"],
    ["3PM meeting", "3pm Meeting"],
    ["\u00c9LAN vital", "\u00c9Lan Vital"],
    ["- \u{1f600} __init__", "- \u{1f600} __init__"],
    ["ab\u0130X", "Ab\u0069\u0307x"],
    ["one\ttwo\nthree\u3000four", "One\tTwo\nThree\u3000Four"],
    ['"QUOTED words"', '"Quoted Words"'],
  ])("%j becomes %j", (input, expected) => {
    expect(toTitleCase(input)).toBe(expected);
  });
});

describe("toCamelCase", () => {
  it.each<Case>([
    ["", ""],
    [" \t\n", ""],
    ["Hello big world", "helloBigWorld"],
    ["HELLO there", "hELLOThere"],
    ["The URL", "theURL"],
    ["foo-bar baz", "foo-BarBaz"],
    ["snake_case_text", "snake_case_text"],
    ["na\u00efve approach", "na\u00efVeApproach"],
    ["  hello world", "HelloWorld"],
    ["JSON data", "jSONData"],
    ["first line\nsecond line", "firstLineSecondLine"],
    ["x\u2003y\u00a0z", "xYZ"],
    ["9 lives", "9Lives"],
  ])("%j becomes %j", (input, expected) => {
    expect(toCamelCase(input)).toBe(expected);
  });
});

describe("toSnakeCase", () => {
  it.each<Case>([
    ["", ""],
    ["helloWorld JSONParser2 page10", "hello_world_json_parser2_page10"],
    ["getXMLResponse", "get_xml_response"],
    ["iPhone", "i_phone"],
    ["caf\u00e9 au lait", "caf_au_lait"],
    ["\u00dcber Gr\u00f6\u00dfe", "ber_gr_e"],
    ["JSON-DATA", "json_data"],
    ["JSON_DATA", "j_s_o_n_data"],
    ["ABC1", "a_b_c_1"],
    ["ABCdef", "ab_cdef"],
    ["--", "--"],
    ["\u00e9 \u00e8", "\u00e9_\u00e8"],
    ["snake_case_already", "snake_case_already"],
    ["   ", "_"],
    ["  \u00c9 \u00c8\n", "_\u00e9_\u00e8_"],
    ["\u0130 \u00e9", "i\u0307_\u00e9"],
    ["  __Leading and trailing__  ", "leading_and_trailing"],
  ])("%j becomes %j", (input, expected) => {
    expect(toSnakeCase(input)).toBe(expected);
  });
});

describe("sortLines", () => {
  it.each<Case>([
    ["", ""],
    [" \n\t\n", ""],
    [
      "banana\nApple\napple\nImage-2\nImage-10\nZebra",
      "apple\nApple\nbanana\nImage-10\nImage-2\nZebra",
    ],
    ["b\na\nb\na", "a\na\nb\nb"],
    ["b\n a\na", " a\na\nb"],
    ["b\r\na\r\n", "a\r\nb\r"],
    ["c\n\r\n  \nb", "b\nc"],
    ["single", "single"],
    ["z\n\u00a0\na", "a\nz"],
  ])("%j becomes %j", (input, expected) => {
    expect(sortLines(input)).toBe(expected);
  });

  it("keeps equal lines in their input order", () => {
    // "a" and "A" differ only in case, so the collator still orders them: use full duplicates
    // with invisible differences the collator ignores.
    const lines = ["x\u200b", "x", "x\u200c"];
    const sorted = sortLines(lines.join("\n")).split("\n");
    const collator = new Intl.Collator();
    expect(collator.compare(lines[0], lines[1])).toBe(0);
    expect(sorted).toEqual(lines);
  });
});
