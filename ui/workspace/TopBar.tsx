import LineIcon from "./LineIcon";
import LogoMark from "./LogoMark";

interface TopBarProps {
  cloudMode: boolean;
  onToggleCloudMode: (on: boolean) => void;
  onOpenSettings: () => void;
}

// The glyph palette listens on the window for its own key; the button raises that key.
function openGlyphPalette(): void {
  window.dispatchEvent(new KeyboardEvent("keydown", { key: "e", ctrlKey: true, shiftKey: true }));
}

export default function TopBar({ cloudMode, onToggleCloudMode, onOpenSettings }: TopBarProps) {
  return (
    <div className="top-bar-container">
      <header className="header">
        <h1>
          <LogoMark />
          VornText
        </h1>
        <p>Secure, offline-first text formatting</p>
      </header>
      <div className="header-actions">
        <label className="toggle-container" title="Enable Cloud AI Features">
          Cloud Mode
          <span className="toggle-switch">
            <input
              type="checkbox"
              checked={cloudMode}
              onChange={(event) => onToggleCloudMode(event.target.checked)}
            />
            <span className="toggle-slider" />
          </span>
        </label>
        <button
          type="button"
          className="icon-button"
          title="Emoji & Symbol Palette (Ctrl+Shift+E)"
          onClick={openGlyphPalette}
        >
          <span style={{ fontSize: "1.2rem" }}>{"\u2728"}</span>
        </button>
        <button type="button" className="icon-button" title="Preferences" onClick={onOpenSettings}>
          <LineIcon name="gear" size={20} />
        </button>
      </div>
    </div>
  );
}
