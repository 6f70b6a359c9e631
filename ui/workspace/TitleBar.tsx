import LineIcon from "./LineIcon";
import { hideWindow, minimizeWindow, toggleMaximizeWindow } from "./hostCommands";

/** Marks an element as the window's drag area for the host's drag-area page script. */
export const DRAG_REGION_ATTRIBUTE = "data-vorntext-drag-region";
const dragRegion = { [DRAG_REGION_ATTRIBUTE]: "" };

// Window commands fail without a word: the window simply stays as it is.
function quietly(command: () => Promise<void>): () => void {
  return () => {
    command().catch(() => undefined);
  };
}

export default function TitleBar() {
  return (
    <div className="custom-titlebar" {...dragRegion}>
      <div className="titlebar-logo" {...dragRegion}>
        <img src="/favicon.png" alt="logo" width={14} height={14} />
        VornText
      </div>
      <div className="titlebar-actions">
        <button
          type="button"
          className="titlebar-btn"
          aria-label="Minimize"
          onClick={quietly(minimizeWindow)}
        >
          <LineIcon name="minimize" size={12} />
        </button>
        <button
          type="button"
          className="titlebar-btn"
          aria-label="Maximize"
          onClick={quietly(toggleMaximizeWindow)}
        >
          <LineIcon name="maximize" size={12} />
        </button>
        <button
          type="button"
          className="titlebar-btn close-btn"
          aria-label="Close"
          onClick={quietly(hideWindow)}
        >
          <LineIcon name="close" size={12} />
        </button>
      </div>
    </div>
  );
}
