import { describe, expect, it } from "vitest";
import catalogue from "../../tests/fixtures/glyphs.json";
import { glyphCatalog, glyphCategories } from "./glyphCatalog";

const codePoints = (text: string) => [...text].map((c) => c.codePointAt(0));
// Positions as the catalogue numbers them, from 1.
const entry = (position: number) => glyphCatalog[position - 1];

describe("glyphCatalog", () => {
  it("holds 35 emojis, 30 kaomojis and 44 symbols, each category in one run in tab order", () => {
    expect(glyphCategories).toEqual(["Emojis", "Kaomojis", "Symbols"]);
    expect(glyphCatalog).toHaveLength(109);
    const expected = [
      ...Array<string>(35).fill("Emojis"),
      ...Array<string>(30).fill("Kaomojis"),
      ...Array<string>(44).fill("Symbols"),
    ];
    expect(glyphCatalog.map((e) => e.category)).toEqual(expected);
  });

  it.each([
    [4, "✨ without a variation selector", [0x2728]],
    [9, "🛠️ with its variation selector", [0x1f6e0, 0xfe0f]],
    [37, "the shrug", [0xaf, 0x5c, 0x5f, 0x28, 0x30c4, 0x29, 0x5f, 0x2f, 0xaf]],
    [39, "the fighter", [0x28, 0xe07, 0x27, 0x300, 0x2d, 0x27, 0x301, 0x29, 0xe07]],
    [
      54,
      "the longest glyph",
      [
        0x2606, 0x2a, 0x3a, 0x2e, 0xff61, 0x2e, 0x6f, 0x28, 0x2267, 0x25bd, 0x2266, 0x29, 0x6f,
        0x2e, 0xff61, 0x2e, 0x3a, 0x2a, 0x2606,
      ],
    ],
    [65, "thumbs up", [0x64, 0x28, 0x3e, 0x5f, 0x30fb, 0x20, 0x29]],
  ])("entry %i (%s) is exactly its code points", (position, _name, expected) => {
    expect(codePoints(entry(position).char)).toEqual(expected);
  });

  it("keeps the details that are easy to lose in copying", () => {
    expect(entry(37).char.split("\\")).toHaveLength(2);
    expect(entry(39).char).toContain("'\u0300");
    expect(entry(39).char).toContain("'\u0301");
    expect(entry(65).char.endsWith(" )")).toBe(true);
    const longest = Math.max(...glyphCatalog.map((e) => [...e.char].length));
    expect(longest).toBe(19);
    expect(glyphCatalog.filter((e) => [...e.char].length === 19)).toEqual([entry(54)]);
  });

  it("holds 405 tags, 312 distinct, with the first entry's in stored order", () => {
    const tags = glyphCatalog.flatMap((e) => e.tags);
    expect(tags).toHaveLength(405);
    expect(new Set(tags).size).toBe(312);
    expect(entry(1).tags).toEqual(["deploy", "rocket", "launch", "fast", "ship"]);
    expect(entry(19).tags).toEqual(["brain", "ai", "smart", "machine learning", "think"]);
  });

  it("lets tags recur across entries and categories", () => {
    const taggedWith = (tag: string) =>
      glyphCatalog.filter((e) => e.tags.includes(tag)).map((e) => e.char);
    expect(taggedWith("ship")).toEqual(["🚀", "📦"]);
    expect(taggedWith("check")).toEqual(["✅", "🩺", "✓"]);
    expect(taggedWith("star")).toEqual(["☆*:.｡.o(≧▽≦)o.｡.:*☆", "(^_-)≡☆", "★", "☆"]);
    expect(taggedWith("math")).toHaveLength(11);
  });

  it("keeps every entry's shape: unique glyphs, 2 to 5 lower-case tags", () => {
    expect(new Set(glyphCatalog.map((e) => e.char)).size).toBe(109);
    for (const e of glyphCatalog) {
      expect(e.tags.length, e.char).toBeGreaterThanOrEqual(2);
      expect(e.tags.length, e.char).toBeLessThanOrEqual(5);
      for (const tag of e.tags) expect(tag).toMatch(/^[a-z]+( [a-z]+)*$/);
    }
  });

  it("carries U+FE0F only on 🛠️ and 🗑️, keeps symbols to one code point and kaomojis to 3-19", () => {
    const withSelector = glyphCatalog.flatMap((e, i) => (e.char.includes("\uFE0F") ? [i + 1] : []));
    expect(withSelector).toEqual([9, 14]);
    for (const char of ["✨", "⚡", "✅", "❌"]) {
      expect(glyphCatalog.some((e) => e.char === char)).toBe(true);
    }
    for (const e of glyphCatalog) {
      const length = [...e.char].length;
      if (e.category === "Symbols") expect(length, e.char).toBe(1);
      if (e.category === "Kaomojis") {
        expect(length, e.char).toBeGreaterThanOrEqual(3);
        expect(length, e.char).toBeLessThanOrEqual(19);
      }
    }
  });
});

const written = (text: string) =>
  [...text]
    .map((c) => `U+${(c.codePointAt(0) ?? 0).toString(16).toUpperCase().padStart(4, "0")}`)
    .join(" ");

// Every entry as the fixture written from the catalogue's three tables lists it.
describe("every glyph of the catalogue", () => {
  it.each(catalogue.glyphCatalog)(
    "entry $position: $glyph ($category)",
    ({ position, glyph, codePoints: expected, category, tags }) => {
      expect(glyphCategories).toEqual(catalogue.glyphCategories);
      expect(glyphCatalog).toHaveLength(catalogue.glyphCatalog.length);
      const actual = entry(position);
      expect(written(actual.char)).toBe(expected);
      expect(actual.char).toBe(glyph);
      expect(actual.category).toBe(category);
      expect(actual.tags).toEqual(tags);
    },
  );
});
