import type { Dispatch, RefObject, SetStateAction } from "react";
import type { UserProfile } from "../cloud/account";

export type Setter<T> = Dispatch<SetStateAction<T>>;

export type SettingsTab = "account" | "general" | "shortcuts" | "files";

export interface FolderEntry {
  name: string;
  isDirectory: boolean;
}

export const DEFAULT_DOWNLOAD_PATH = "Downloads\\VornText";

/** Every field of the workspace with its setter, as `WorkspaceApp` hands it to its views. */
export interface WorkspaceState {
  inputText: string;
  setInputText: Setter<string>;
  outputText: string;
  setOutputText: Setter<string>;
  activeTool: string;
  setActiveTool: Setter<string>;
  copied: boolean;
  setCopied: Setter<boolean>;
  cloudMode: boolean;
  setCloudMode: Setter<boolean>;
  settingsOpen: boolean;
  setSettingsOpen: Setter<boolean>;
  settingsTab: SettingsTab;
  setSettingsTab: Setter<SettingsTab>;
  apiKey: string;
  setApiKey: Setter<string>;
  apiKeyDraft: string;
  setApiKeyDraft: Setter<string>;
  isProcessing: boolean;
  setIsProcessing: Setter<boolean>;
  isVerifying: boolean;
  setIsVerifying: Setter<boolean>;
  isSavingKey: boolean;
  setIsSavingKey: Setter<boolean>;
  activeModifier: string;
  setActiveModifier: Setter<string>;
  shortcutLabel: string;
  setShortcutLabel: Setter<string>;
  showOnboarding: boolean;
  setShowOnboarding: Setter<boolean>;
  onboardingStep: number;
  setOnboardingStep: Setter<number>;
  toastMessage: string;
  setToastMessage: Setter<string>;
  launchOnStartup: boolean;
  setLaunchOnStartup: Setter<boolean>;
  autoUpdates: boolean;
  setAutoUpdates: Setter<boolean>;
  downloadPath: string;
  setDownloadPath: Setter<string>;
  savedFiles: FolderEntry[];
  setSavedFiles: Setter<FolderEntry[]>;
  filesLoading: boolean;
  setFilesLoading: Setter<boolean>;
  filesProblem: string | null;
  setFilesProblem: Setter<string | null>;
  defaultFolder: string | null;
  setDefaultFolder: Setter<string | null>;
  loadedFileName: string | null;
  setLoadedFileName: Setter<string | null>;
  isDragging: boolean;
  setIsDragging: Setter<boolean>;
  userProfile: UserProfile | null;
  setUserProfile: Setter<UserProfile | null>;
  fileInputRef: RefObject<HTMLInputElement | null>;
  showToast: (message: string) => void;
}
