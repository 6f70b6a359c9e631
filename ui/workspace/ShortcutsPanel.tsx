import type { CSSProperties } from "react";
import { NO_SUMMON_KEY, noSummonKeyText } from "./background";

interface ShortcutsPanelProps {
  shortcutLabel: string;
}

const caps: CSSProperties = { display: "flex", gap: 4 };

const cap: CSSProperties = {
  fontFamily: "monospace",
  background: "rgba(255, 255, 255, 0.1)",
  padding: "4px 8px",
  borderRadius: 4,
};

// Only shows the keys; nothing here can be changed.
export default function ShortcutsPanel({ shortcutLabel }: ShortcutsPanelProps) {
  const rows = [
    {
      title: "Summon VornText",
      description:
        shortcutLabel === NO_SUMMON_KEY
          ? noSummonKeyText
          : "Show or hide the VornText workspace instantly from anywhere.",
      keys: shortcutLabel === NO_SUMMON_KEY ? [] : shortcutLabel.split("+"),
    },
    {
      title: "Developer Emoji Palette",
      description: "Open the global developer emoji and symbol injector palette.",
      keys: ["Ctrl", "Shift", "E"],
    },
    {
      title: "Auto-Copy & Hide",
      description: "Copy formatted text to clipboard and instantly dismiss window.",
      keys: ["Ctrl", "Enter"],
    },
  ];
  return (
    <div className="settings-section">
      <h3>Global Shortcuts</h3>
      <div className="settings-group">
        {rows.map((row) => (
          <div className="settings-item" key={row.title}>
            <div className="settings-item-info">
              <h4>{row.title}</h4>
              <p>{row.description}</p>
            </div>
            <div style={caps}>
              {row.keys.map((key, index) => (
                <kbd key={index} style={cap}>
                  {key}
                </kbd>
              ))}
            </div>
          </div>
        ))}
      </div>
    </div>
  );
}
