import type { CSSProperties, ReactNode } from "react";
import { NO_SUMMON_KEY, noSummonKeyShortText } from "./background";
import LineIcon from "./LineIcon";
import ToolPicker from "./ToolPicker";

interface ControlsBarProps {
  activeTool: string;
  onToolChange: (toolId: string) => void;
  cloudMode: boolean;
  outputText: string;
  isProcessing: boolean;
  copied: boolean;
  shortcutLabel: string;
  onCopy: () => void;
  onCopyAndHide: () => void;
  /** The style and language pills, the bar's last item. */
  modifierPills?: ReactNode;
}

function buttonState(disabled: boolean): CSSProperties {
  return { opacity: disabled ? 0.5 : 1, cursor: disabled ? "not-allowed" : "pointer" };
}

export default function ControlsBar({
  activeTool,
  onToolChange,
  cloudMode,
  outputText,
  isProcessing,
  copied,
  shortcutLabel,
  onCopy,
  onCopyAndHide,
  modifierPills,
}: ControlsBarProps) {
  const copyDisabled = outputText === "" || isProcessing;
  return (
    <div className="glass-panel controls-bar">
      <ToolPicker value={activeTool} onChange={onToolChange} isCloudMode={cloudMode} />
      <div style={{ display: "flex", flexDirection: "column", alignItems: "center", gap: 4 }}>
        <div style={{ display: "flex", gap: 8 }}>
          <button
            type="button"
            className="styled-button"
            disabled={copyDisabled}
            onClick={onCopy}
            style={{ background: "rgba(255, 255, 255, 0.05)", ...buttonState(copyDisabled) }}
          >
            <LineIcon name={copied ? "check" : "copy"} size={20} />
            Copy
          </button>
          <button
            type="button"
            className="styled-button"
            disabled={copyDisabled}
            onClick={onCopyAndHide}
            style={buttonState(copyDisabled)}
          >
            <LineIcon name="eyeOff" size={20} />
            Copy &amp; Hide
          </button>
        </div>
        <div style={{ fontSize: "0.75rem", color: "rgba(255, 255, 255, 0.4)" }}>
          {shortcutLabel === NO_SUMMON_KEY ? (
            noSummonKeyShortText
          ) : (
            <>
              Press{" "}
              <kbd
                style={{
                  fontFamily: "monospace",
                  fontSize: "0.7rem",
                  padding: "1px 5px",
                  borderRadius: 4,
                  border: "1px solid rgba(255, 255, 255, 0.2)",
                  background: "rgba(255, 255, 255, 0.08)",
                }}
              >
                {shortcutLabel}
              </kbd>{" "}
              to summon again
            </>
          )}
        </div>
      </div>
      {modifierPills}
    </div>
  );
}
