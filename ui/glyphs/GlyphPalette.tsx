import { useEffect, useRef, useState } from "react";
import { glyphCategories, type GlyphCategory, type GlyphEntry } from "./glyphCatalog";
import { filterGlyphs } from "./filterGlyphs";
import { useBlurBehind } from "../blurBehind";
import "./glyphPalette.css";

export interface GlyphPaletteProps {
  showToast: (message: string) => void;
}

function isToggleKey(event: KeyboardEvent): boolean {
  // Matched by the character the key yields, so "E" with Shift and other layouts work alike.
  return (event.ctrlKey || event.metaKey) && event.shiftKey && event.key.toLowerCase() === "e";
}

export function GlyphPalette({ showToast }: GlyphPaletteProps) {
  const [paletteOpen, setPaletteOpen] = useState(false);
  const [glyphQuery, setGlyphQuery] = useState("");
  const [glyphTab, setGlyphTab] = useState<GlyphCategory>(glyphCategories[0]);
  const searchField = useRef<HTMLInputElement>(null);
  useBlurBehind("behind-palette", paletteOpen);

  // Every close clears the query; the query is already empty whenever the palette is
  // closed, so clearing it on every transition keeps that true without an extra render.
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (isToggleKey(event)) {
        event.preventDefault();
        setPaletteOpen((open) => !open);
        setGlyphQuery("");
      } else if (event.key === "Escape") {
        // Escape stays available to the rest of the page.
        setPaletteOpen(false);
        setGlyphQuery("");
      }
    };
    window.addEventListener("keydown", onKeyDown);
    return () => window.removeEventListener("keydown", onKeyDown);
  }, []);

  useEffect(() => {
    if (paletteOpen) searchField.current?.focus();
  }, [paletteOpen]);

  const insertGlyph = async (entry: GlyphEntry): Promise<void> => {
    try {
      await navigator.clipboard.writeText(entry.char);
    } catch {
      showToast("Failed to copy glyph");
      return;
    }
    showToast("Copied " + entry.char);
    setPaletteOpen(false);
    setGlyphQuery("");
  };

  if (!paletteOpen) return null;

  const glyphs = filterGlyphs(glyphTab, glyphQuery);
  return (
    <div className="glyph-palette-overlay">
      <div className="glyph-palette-modal">
        <div className="glyph-search-bar">
          <input
            ref={searchField}
            type="text"
            placeholder="Search glyphs..."
            value={glyphQuery}
            onChange={(event) => setGlyphQuery(event.target.value)}
          />
        </div>
        <div className="glyph-tabs">
          {glyphCategories.map((category) => (
            <button
              key={category}
              type="button"
              className={category === glyphTab ? "active" : undefined}
              onClick={() => setGlyphTab(category)}
            >
              {category}
            </button>
          ))}
        </div>
        <div className="glyph-grid-container">
          {glyphs.length === 0 ? (
            <div className="glyph-empty">No glyphs found</div>
          ) : (
            <div className={glyphTab === "Kaomojis" ? "glyph-grid kaomojis" : "glyph-grid"}>
              {glyphs.map((entry) => (
                <button
                  key={entry.char}
                  type="button"
                  className="glyph-btn"
                  title={entry.tags.join(", ")}
                  onClick={() => void insertGlyph(entry)}
                >
                  {entry.char}
                </button>
              ))}
            </div>
          )}
        </div>
        <div className="glyph-footer">
          Press <kbd>Esc</kbd> to close
        </div>
      </div>
    </div>
  );
}

export default GlyphPalette;
