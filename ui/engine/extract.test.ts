import { afterEach, describe, expect, it, vi } from "vitest";
import { csvToMarkdown, emailRegex, extractMatches, toBionicReading, urlRegex } from "./index";

afterEach(() => {
  vi.restoreAllMocks();
});

type ListCase = [text: string, expected: string[]];
type Case = [input: string, expected: string];

describe("extractMatches with emailRegex", () => {
  it.each<ListCase>([
    ["", []],
    ["  \n\t ", []],
    ["no address here", []],
    ["Mail ann@example.com.", ["ann@example.com"]],
    ["a@b.co and a@b.co", ["a@b.co", "a@b.co"]],
    ["user@localhost is not one", []],
    ["x@host.c", []],
    ["first.last+tag@mail.example.co.uk", ["first.last+tag@mail.example.co.uk"]],
    ["x@mail.example.com.z", ["x@mail.example.com"]],
    ["a@b@example.org", ["b@example.org"]],
    ["<bob_99%x@sub-domain.io>", ["bob_99%x@sub-domain.io"]],
    ["caf\u00e9@example.com", []],
    ["Ann@Example.COM", ["Ann@Example.COM"]],
  ])("%j gives %j", (text, expected) => {
    expect(extractMatches(text, emailRegex)).toEqual(expected);
  });
});

describe("extractMatches with urlRegex", () => {
  it.each<ListCase>([
    ["", []],
    ["see https://example.com.", ["https://example.com."]],
    ["(at http://www.example.org/a_b)", ["http://www.example.org/a_b)"]],
    ["https://a.io/x, then more", ["https://a.io/x"]],
    ["HTTPS://EXAMPLE.COM", []],
    ["http://intranet:8080/path", []],
    ["https://example.museums", []],
    ["https://example.com:8080/p?q=1&r=2#top", ["https://example.com:8080/p?q=1&r=2#top"]],
    ["https://x.io/a;b", ["https://x.io/a"]],
    ["https://x.io/caf\u00e9", ["https://x.io/caf"]],
    ["https://a.b.example.com/x https://a.io", ["https://a.b.example.com/x", "https://a.io"]],
    ["ftp://example.com", []],
  ])("%j gives %j", (text, expected) => {
    expect(extractMatches(text, urlRegex)).toEqual(expected);
  });
});

describe("extractMatches", () => {
  it("gives the empty list for an empty pattern or one that does not compile", () => {
    expect(extractMatches("abc", "")).toEqual([]);
    expect(extractMatches("abc(", "(")).toEqual([]);
  });

  it("keeps non-overlapping matches and duplicates in text order", () => {
    expect(extractMatches("aaa aa", "aa")).toEqual(["aa", "aa"]);
  });
});

describe("toBionicReading", () => {
  it.each<Case>([
    ["", ""],
    [" \t\n", " \t\n"],
    ["Hello, world! (a) 2024", "<b>Hel</b>lo, <b>wor</b>ld! (<b>a</b>) <b>20</b>24"],
    ["caf\u00e9", "<b>ca</b>f\u00e9"],
    ["\u00e9lan", "\u00e9<b>la</b>n"],
    ["na\u00efve", "na\u00efve"],
    ["don't e-mail 3.14", "don't e-mail 3.14"],
    ["- \u{1f600}", "- \u{1f600}"],
    ["<tag> & x", "<<b>ta</b>g> & <b>x</b>"],
    ["  lead\tab\r\nline  ", "  <b>le</b>ad\t<b>a</b>b\r\n<b>li</b>ne  "],
    ["ab abc abcd abcde", "<b>a</b>b <b>ab</b>c <b>ab</b>cd <b>abc</b>de"],
    ["snake_case", "<b>snake</b>_case"],
  ])("%j becomes %j", (input, expected) => {
    expect(toBionicReading(input)).toBe(expected);
  });
});

describe("csvToMarkdown", () => {
  it.each<Case>([
    ["", ""],
    [" \n\t", ""],
    ["name,age\nAnn,30\nBob", "| name | age |\n| --- | --- |\n| Ann | 30 |\n| Bob |  |"],
    ["name,age\r\nAnn,30\r\nBob", "| name | age |\n| --- | --- |\n| Ann | 30 |\n| Bob |  |"],
    ["a,b,c", "| a | b | c |\n| --- | --- | --- |"],
    ['""', "|  |\n| --- |"],
    ['h\n"x, ""y""",z', '| h |\n| --- |\n| x, "y" |'],
    ["a,b\n1,2,3,4", "| a | b |\n| --- | --- |\n| 1 | 2 |"],
    ["a,b\n\n\n1,2\n", "| a | b |\n| --- | --- |\n| 1 | 2 |"],
    ["a,b\n   \n,", "| a | b |\n| --- | --- |\n|     |  |\n|  |  |"],
    [" x , 007 ", "|  x  |  007  |\n| --- | --- |"],
    ['h\n"multi\nline",2', "| h |\n| --- |\n| multi\nline |"],
    ["h\nx|y", "| h |\n| --- |\n| x|y |"],
    ['h\nsay "hi" now', '| h |\n| --- |\n| say "hi" now |'],
    ['h\n"a"b,c', '| h |\n| --- |\n| "a"b |'],
    ["\ufeffa,b", "| \ufeffa | b |\n| --- | --- |"],
  ])("%j becomes %j", (input, expected) => {
    expect(csvToMarkdown(input)).toBe(expected);
  });

  it.each<Case>([
    [
      'a,b\n"x',
      "Error parsing CSV data: Quote Not Closed: the parsing is finished with an opening quote at line 2",
    ],
    [
      'a,b\r\n"x',
      "Error parsing CSV data: Quote Not Closed: the parsing is finished with an opening quote at line 2",
    ],
    [
      'a\r\n"x\r\ny',
      "Error parsing CSV data: Quote Not Closed: the parsing is finished with an opening quote at line 4",
    ],
    [
      'a\n"x\ny\n',
      "Error parsing CSV data: Quote Not Closed: the parsing is finished with an opening quote at line 3",
    ],
  ])("reports the open quote of %j", (input, expected) => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(csvToMarkdown(input)).toBe(expected);
    expect(log).toHaveBeenCalledWith("CSV Parse Error", expect.anything());
  });
});
