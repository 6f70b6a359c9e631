import type { CSSProperties } from "react";
import type { FolderEntry } from "./workspaceState";

interface FilesPanelProps {
  savedFiles: FolderEntry[];
  filesLoading: boolean;
  /** What kept the latest listing from the folder, if anything did. */
  filesProblem: string | null;
  listSavedFiles: () => void;
}

const headingRow: CSSProperties = {
  display: "flex",
  justifyContent: "space-between",
  alignItems: "center",
  marginBottom: 16,
};

const refreshButton: CSSProperties = {
  padding: "6px 12px",
  fontSize: "0.8rem",
  background: "rgba(255, 255, 255, 0.1)",
};

const listBox: CSSProperties = {
  background: "rgba(0, 0, 0, 0.2)",
  padding: 12,
  borderRadius: 12,
  minHeight: 200,
  maxHeight: 350,
  overflowY: "auto",
};

const notice: CSSProperties = { textAlign: "center", padding: 40, color: "#94a3b8" };

const problemNotice: CSSProperties = { ...notice, color: "#e2e8f0" };

const entryRow: CSSProperties = {
  display: "flex",
  alignItems: "center",
  gap: 12,
  padding: "8px 12px",
  background: "rgba(255, 255, 255, 0.05)",
  borderRadius: 8,
};

const entryName: CSSProperties = {
  color: "white",
  fontSize: "0.9rem",
  whiteSpace: "nowrap",
  overflow: "hidden",
  textOverflow: "ellipsis",
};

export default function FilesPanel({
  savedFiles,
  filesLoading,
  filesProblem,
  listSavedFiles,
}: FilesPanelProps) {
  // A failed listing says why; the earlier list, if there is one, stays below it.
  const problem = filesProblem ? (
    <div style={problemNotice} role="alert">
      {filesProblem}
    </div>
  ) : null;
  let content;
  if (filesLoading) {
    content = <div style={notice}>Loading files...</div>;
  } else if (savedFiles.length === 0) {
    content = problem ?? <div style={notice}>No files found in this folder.</div>;
  } else {
    content = (
      <div style={{ display: "flex", flexDirection: "column", gap: 8 }}>
        {problem}
        {savedFiles.map((entry) => (
          <div key={`${entry.isDirectory ? "d" : "f"}:${entry.name}`} style={entryRow}>
            <span style={{ fontSize: "1.2rem" }}>{entry.isDirectory ? "📁" : "📄"}</span>
            <span style={entryName}>{entry.name}</span>
          </div>
        ))}
      </div>
    );
  }
  return (
    <div className="settings-section">
      <div style={headingRow}>
        <h3 style={{ margin: 0 }}>Saved Files</h3>
        <button
          type="button"
          className="styled-button"
          style={refreshButton}
          onClick={listSavedFiles}
        >
          Refresh
        </button>
      </div>
      <div className="settings-group" style={listBox} data-testid="saved-files">
        {content}
      </div>
    </div>
  );
}
