import LineIcon from "./LineIcon";
import TitleBar from "./TitleBar";
import type { WorkspaceState } from "./workspaceState";

interface SettingsViewProps {
  workspace: WorkspaceState;
}

// The preferences view's frame: title bar, header and the way back to the main view.
export default function SettingsView({ workspace }: SettingsViewProps) {
  return (
    <div className="settings-view" style={{ paddingTop: 32 }}>
      <TitleBar />
      <div className="settings-header">
        <h2>
          <LineIcon name="gear" size={20} />
          Preferences
        </h2>
        <button
          type="button"
          className="close-settings-btn"
          aria-label="Close Preferences"
          onClick={() => workspace.setSettingsOpen(false)}
        >
          <LineIcon name="close" size={18} />
        </button>
      </div>
      <div className="settings-body" />
    </div>
  );
}
