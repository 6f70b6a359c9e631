import type { CSSProperties } from "react";
import PreferenceSwitch from "./PreferenceSwitch";

interface GeneralPanelProps {
  launchOnStartup: boolean;
  setLaunchOnStartup: (on: boolean) => void;
  autoUpdates: boolean;
  setAutoUpdates: (on: boolean) => void;
  downloadPath: string;
  pickDownloadFolder: () => void;
  openDownloadFolder: () => void;
}

const folderItem: CSSProperties = { flexDirection: "column", alignItems: "flex-start", gap: 12 };

const folderRow: CSSProperties = { display: "flex", gap: 8, width: "100%" };

const folderField: CSSProperties = {
  flex: 1,
  maxWidth: "none",
  opacity: 0.8,
  background: "rgba(0, 0, 0, 0.2)",
};

const rowButton: CSSProperties = {
  padding: "8px 16px",
  fontSize: "0.9rem",
  borderRadius: 8,
  color: "white",
  alignSelf: "stretch",
  margin: 0,
};

export default function GeneralPanel(props: GeneralPanelProps) {
  return (
    <div className="settings-section">
      <h3>General Settings</h3>
      <div className="settings-group">
        <div className="settings-item">
          <div className="settings-item-info">
            <h4>Launch on System Startup</h4>
            <p>Automatically start VornText in the background when you log in.</p>
          </div>
          <PreferenceSwitch
            label="Launch on System Startup"
            checked={props.launchOnStartup}
            onChange={props.setLaunchOnStartup}
          />
        </div>
        <div className="settings-item">
          <div className="settings-item-info">
            <h4>Automatic Updates</h4>
            <p>Silently download and install updates in the background.</p>
          </div>
          <PreferenceSwitch
            label="Automatic Updates"
            checked={props.autoUpdates}
            onChange={props.setAutoUpdates}
          />
        </div>
        <div className="settings-item" style={folderItem}>
          <div className="settings-item-info">
            <h4>Download Location</h4>
            <p>Select the default folder where processed files will be saved.</p>
          </div>
          <div style={folderRow}>
            <input
              type="text"
              className="api-key-input"
              aria-label="Download Location"
              value={props.downloadPath}
              readOnly
              style={folderField}
            />
            <button
              type="button"
              className="styled-button"
              style={{ ...rowButton, background: "rgba(255, 255, 255, 0.1)", boxShadow: "none" }}
              onClick={props.pickDownloadFolder}
            >
              Change Folder
            </button>
            <button
              type="button"
              className="styled-button"
              style={{ ...rowButton, background: "linear-gradient(135deg, #a855f7, #ec4899)" }}
              onClick={props.openDownloadFolder}
            >
              Open
            </button>
          </div>
        </div>
      </div>
    </div>
  );
}
