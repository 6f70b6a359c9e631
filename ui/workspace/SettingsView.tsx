import type { CSSProperties } from "react";
import AccountPanel from "../cloud/AccountPanel";
import { webServiceBase } from "../cloud/settings";
import { shell } from "../host/commands";
import { shownDownloadPath } from "./downloadFolder";
import FilesPanel from "./FilesPanel";
import GeneralPanel from "./GeneralPanel";
import LineIcon, { type IconName } from "./LineIcon";
import ShortcutsPanel from "./ShortcutsPanel";
import TitleBar from "./TitleBar";
import type { SettingsTab, WorkspaceState } from "./workspaceState";

/** The operations of the workspace that the preferences start. */
export interface SettingsActions {
  setLaunchOnStartup: (on: boolean) => void;
  pickDownloadFolder: () => void;
  openDownloadFolder: () => void;
  listSavedFiles: () => void;
  connectApiKey: () => void;
}

interface SettingsViewProps {
  workspace: WorkspaceState;
  actions: SettingsActions;
}

const tabs: { id: SettingsTab; label: string; icon: IconName }[] = [
  { id: "account", label: "Account & Cloud", icon: "person" },
  { id: "general", label: "General", icon: "monitor" },
  { id: "shortcuts", label: "Shortcuts", icon: "command" },
  { id: "files", label: "Files", icon: "paperclip" },
];

const legalFooter: CSSProperties = {
  marginTop: "auto",
  display: "flex",
  flexDirection: "column",
  gap: 8,
  fontSize: "0.75rem",
  color: "#64748b",
  padding: "16px 8px",
  textAlign: "center",
  borderTop: "1px solid rgba(255, 255, 255, 0.05)",
};

const textButton: CSSProperties = {
  background: "none",
  border: "none",
  padding: 0,
  color: "inherit",
  cursor: "pointer",
};

// The browser opens the maker's legal pages; a failure only reaches the console.
function openLegalPage(path: string) {
  shell.open(`${webServiceBase}${path}`).catch((error: unknown) => {
    console.error(error);
  });
}

// The preferences view holds no state of its own: everything belongs to the workspace.
export default function SettingsView({ workspace, actions }: SettingsViewProps) {
  const tab = workspace.settingsTab;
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
      <div className="settings-body">
        <nav className="settings-sidebar">
          {tabs.map((entry) => (
            <button
              key={entry.id}
              type="button"
              className={entry.id === tab ? "settings-tab active" : "settings-tab"}
              onClick={() => workspace.setSettingsTab(entry.id)}
            >
              <LineIcon name={entry.icon} size={18} />
              {entry.label}
            </button>
          ))}
          <div style={legalFooter}>
            <button
              type="button"
              style={textButton}
              onClick={() => openLegalPage("/legal/privacy")}
            >
              Privacy Policy
            </button>
            <button type="button" style={textButton} onClick={() => openLegalPage("/legal/terms")}>
              Terms of Service
            </button>
          </div>
        </nav>
        <div className="settings-content">
          {tab === "account" && (
            <AccountPanel
              apiKey={workspace.apiKey}
              apiKeyDraft={workspace.apiKeyDraft}
              isVerifying={workspace.isVerifying}
              isSavingKey={workspace.isSavingKey}
              userProfile={workspace.userProfile}
              setApiKeyDraft={workspace.setApiKeyDraft}
              connectApiKey={actions.connectApiKey}
            />
          )}
          {tab === "general" && (
            <GeneralPanel
              launchOnStartup={workspace.launchOnStartup}
              setLaunchOnStartup={actions.setLaunchOnStartup}
              autoUpdates={workspace.autoUpdates}
              setAutoUpdates={workspace.setAutoUpdates}
              downloadPath={shownDownloadPath(workspace.downloadPath, workspace.defaultFolder)}
              pickDownloadFolder={actions.pickDownloadFolder}
              openDownloadFolder={actions.openDownloadFolder}
            />
          )}
          {tab === "shortcuts" && <ShortcutsPanel shortcutLabel={workspace.shortcutLabel} />}
          {tab === "files" && (
            <FilesPanel
              savedFiles={workspace.savedFiles}
              filesLoading={workspace.filesLoading}
              filesProblem={workspace.filesProblem}
              listSavedFiles={actions.listSavedFiles}
            />
          )}
        </div>
      </div>
    </div>
  );
}
