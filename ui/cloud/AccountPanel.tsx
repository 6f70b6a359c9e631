import type { CSSProperties } from "react";
import { openApiKeyPage, type UserProfile } from "./account";
import "./cloud.css";

export interface AccountPanelProps {
  apiKey: string;
  apiKeyDraft: string;
  isVerifying: boolean;
  /** A connected key is being saved: its lookup has not started yet. */
  isSavingKey: boolean;
  userProfile: UserProfile | null;
  setApiKeyDraft: (draft: string) => void;
  /** The click handler of "Connect Key" (the workspace's `connectApiKey` with its state). */
  connectApiKey: () => void;
}

const keyPlaceholder = "dv_live_xxxxxxxxxxxxxxxxxxxxxxxx...";

const keyRowStyle: CSSProperties = { display: "flex", gap: 8, width: "100%", maxWidth: 400 };

const keyInputStyle: CSSProperties = { flex: 1, minWidth: 0 };

const connectButtonStyle: CSSProperties = {
  padding: "8px 16px",
  fontSize: "0.9rem",
  borderRadius: 8,
  alignSelf: "stretch",
  margin: 0,
};

const keyItemStyle: CSSProperties = {
  flexDirection: "column",
  alignItems: "flex-start",
  gap: 12,
};

const keyPageLinkStyle: CSSProperties = {
  background: "none",
  border: "none",
  color: "#a855f7",
  textDecoration: "underline",
  cursor: "pointer",
  padding: 0,
  fontSize: "0.85rem",
};

// The avatar address comes from the service: quote it as a CSS string so it stays one value.
function cssUrl(address: string): string {
  const quoted = address.replace(/["\\\n\r\f]/g, (c) => `\\${c.charCodeAt(0).toString(16)} `);
  return `url("${quoted}")`;
}

export default function AccountPanel({
  apiKey,
  apiKeyDraft,
  isVerifying,
  isSavingKey,
  userProfile,
  setApiKeyDraft,
  connectApiKey,
}: AccountPanelProps) {
  const connected = apiKey !== "";
  const heading = userProfile ? userProfile.name : connected ? "DoriVud Linked" : "Local Mode";
  const avatarStyle: CSSProperties | undefined = userProfile
    ? {
        backgroundImage: cssUrl(userProfile.avatarUrl),
        backgroundSize: "cover",
        backgroundPosition: "center",
      }
    : undefined;

  return (
    <div className="settings-section">
      <h3>Account &amp; Cloud Integration</h3>
      <div className="user-profile-card">
        <div className="user-avatar" data-testid="user-avatar" style={avatarStyle}>
          {userProfile ? null : (
            <svg
              width="32"
              height="32"
              viewBox="0 0 24 24"
              fill="none"
              stroke="currentColor"
              strokeWidth="2"
              strokeLinecap="round"
              strokeLinejoin="round"
              aria-hidden="true"
            >
              <path d="M20 21v-2a4 4 0 0 0-4-4H8a4 4 0 0 0-4 4v2" />
              <circle cx="12" cy="7" r="4" />
            </svg>
          )}
        </div>
        <div className="user-details">
          <h3>{heading}</h3>
          <p>
            {connected
              ? "Securely connected to DeroDiv Cloud Services."
              : "You are currently disconnected from DeroDiv Cloud."}
          </p>
          {connected ? <span className="user-badge">API Active</span> : null}
        </div>
      </div>
      <div className="settings-group">
        <div className="settings-item" style={keyItemStyle}>
          <div className="settings-item-info">
            <h4>DoriVud API Key</h4>
            <p>
              VornText Cloud uses Llama-3.3 70B to power AI rephrasing and formatting directly from
              your desktop. You need an active API key from the DeroDiv Dashboard to securely
              connect your account.
            </p>
          </div>
          <div style={keyRowStyle}>
            <input
              type="password"
              className="api-key-input"
              style={keyInputStyle}
              aria-label="DoriVud API Key"
              placeholder={keyPlaceholder}
              value={apiKeyDraft}
              onChange={(event) => setApiKeyDraft(event.target.value)}
              autoComplete="off"
              spellCheck={false}
            />
            <button
              type="button"
              className="styled-button"
              style={connectButtonStyle}
              disabled={isVerifying || isSavingKey || apiKeyDraft === apiKey}
              onClick={connectApiKey}
            >
              {isVerifying ? "Verifying..." : "Connect Key"}
            </button>
          </div>
          <button
            type="button"
            className="text-btn mt-2"
            style={keyPageLinkStyle}
            onClick={openApiKeyPage}
          >
            Get your API Key from the DoriVud Dashboard {"\u2197"}
          </button>
        </div>
      </div>
    </div>
  );
}
