import { describe, expect, it } from "vitest";
import type { GlyphCategory } from "./glyphCatalog";
import { filterGlyphs } from "./filterGlyphs";

describe("filterGlyphs", () => {
  it.each<[GlyphCategory, string, string[]]>([
    ["Emojis", "star", []],
    ["Kaomojis", "star", ["ಠ_ಠ", "(•_•)", "☆*:.｡.o(≧▽≦)o.｡.:*☆", "(O_O)", "(*_*)", "(^_-)≡☆"]],
    ["Symbols", "star", ["★", "☆"]],
    ["Emojis", "ROCKET", ["🚀"]],
    ["Emojis", "🚀", []],
    ["Symbols", "★", []],
    ["Emojis", " ", ["🧠", "🤯"]],
    ["Symbols", " ", ["≠", "≤", "≥", "‡"]],
    ["Emojis", " ai", []],
    ["Emojis", "ai", ["❌", "🌐", "🧠", "🤖", "🔗", "🙌", "🐳"]],
    ["Emojis", "Docker", ["🐳"]],
    ["Kaomojis", "deal", ["(⌐■_■)"]],
    ["Emojis", "deal", ["🤝"]],
  ])("on %s, %j finds %j", (tab, query, expected) => {
    expect(filterGlyphs(tab, query).map((e) => e.char)).toEqual(expected);
  });

  it.each<[GlyphCategory, number]>([
    ["Emojis", 35],
    ["Kaomojis", 30],
    ["Symbols", 44],
  ])("with an empty query shows the whole %s tab (%i)", (tab, count) => {
    const entries = filterGlyphs(tab, "");
    expect(entries).toHaveLength(count);
    expect(entries.every((e) => e.category === tab)).toBe(true);
  });
});
