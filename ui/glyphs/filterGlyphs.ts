import { glyphCatalog, type GlyphCategory, type GlyphEntry } from "./glyphCatalog";

/**
 * The entries of one tab whose tags contain the query, in catalogue order. The query is
 * deliberately not trimmed: a blank finds the tags that hold one ("machine learning").
 */
export function filterGlyphs(tab: GlyphCategory, query: string): GlyphEntry[] {
  const needle = query.toLowerCase();
  return glyphCatalog.filter(
    (entry) =>
      entry.category === tab &&
      (needle === "" || entry.tags.some((tag) => tag.toLowerCase().includes(needle))),
  );
}
