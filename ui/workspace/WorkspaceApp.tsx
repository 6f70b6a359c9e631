import { useCallback, useEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { hideWindow, writeClipboardText } from "./hostCommands";
import { pipelineTools } from "./pipelineTools";
import { useProcessInput } from "./processInput";
import SettingsView from "./SettingsView";
import Toast from "./Toast";
import { readKeptSession, restoredMessage, useKeptSession } from "./keptSession";
import { fitsWorkspace, textTooLargeMessage } from "./textLimit";
import { DEFAULT_TOOL_ID, isCloudToolId } from "./toolGroups";
import WorkspaceView from "./WorkspaceView";
import { DEFAULT_DOWNLOAD_PATH } from "./workspaceState";
import type { FolderEntry, SettingsTab, WorkspaceState } from "./workspaceState";
import type { UserProfile } from "../cloud/account";
import ModifierPills from "../cloud/ModifierPills";
import GlyphPalette from "../glyphs/GlyphPalette";
import { connectApiKey, createProfileLookups } from "../cloud/account";
import {
  ONBOARDED_KEY,
  notifyDesktop,
  runStartupTasks,
  setLaunchOnStartup as setLaunchOnStartupSwitch,
  setupSummonShortcut,
} from "./background";
import {
  fetchDefaultFolder,
  listSavedFiles,
  openDownloadFolder,
  pickDownloadFolder,
  restoreDownloadPath,
} from "./downloadFolder";
import { loadChosenFile, loadDroppedFile, loadableAccept, saveOutputAs } from "./fileActions";
import OnboardingOverlay from "./OnboardingOverlay";
import type { SettingsActions } from "./SettingsView";

export const TOAST_MS = 3000;
export const COPY_MARK_MS = 2000;
export const HIDE_DELAY_MS = 600;

/** Copy and Copy & Hide with an error text in the output: nothing is copied. */
export const failureNotCopiedMessage =
  "Nothing copied: the output shows an error message, not a result.";

export default function WorkspaceApp() {
  // What the page of this window kept before its web process ended, read once.
  // A kept text too large for the workspace is refused as any other would be.
  const [keptRead] = useState(readKeptSession);
  const kept = keptRead === "tooLarge" ? null : keptRead;
  const [inputText, setInputText] = useState(kept?.inputText ?? "");
  const [outputText, setOutputText] = useState("");
  // The output is an error text (a cloud failure, a tool that failed) rather than a result.
  const [outputFailed, setOutputFailed] = useState(false);
  const [activeTool, setActiveTool] = useState(kept?.activeTool ?? DEFAULT_TOOL_ID);
  const [copied, setCopied] = useState(false);
  const [cloudMode, setCloudMode] = useState(kept?.cloudMode ?? false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [settingsTab, setSettingsTab] = useState<SettingsTab>("account");
  const [apiKey, setApiKey] = useState("");
  const [apiKeyDraft, setApiKeyDraft] = useState("");
  const [isProcessing, setIsProcessing] = useState(false);
  const [isVerifying, setIsVerifying] = useState(false);
  const [activeModifier, setActiveModifier] = useState(kept?.activeModifier ?? "improve");
  const [shortcutLabel, setShortcutLabel] = useState("Ctrl+Space");
  const [showOnboarding, setShowOnboarding] = useState(false);
  const [onboardingStep, setOnboardingStep] = useState(0);
  const [toastMessage, setToastMessage] = useState("");
  const [launchOnStartup, setLaunchOnStartup] = useState(false);
  const [autoUpdates, setAutoUpdates] = useState(true);
  const [downloadPath, setDownloadPath] = useState(DEFAULT_DOWNLOAD_PATH);
  const [savedFiles, setSavedFiles] = useState<FolderEntry[]>([]);
  const [filesLoading, setFilesLoading] = useState(false);
  const [filesProblem, setFilesProblem] = useState<string | null>(null);
  const [defaultFolder, setDefaultFolder] = useState<string | null>(null);
  const [loadedFileName, setLoadedFileName] = useState<string | null>(kept?.loadedFileName ?? null);
  const [isDragging, setIsDragging] = useState(false);
  const [userProfile, setUserProfile] = useState<UserProfile | null>(null);
  const [isSavingKey, setIsSavingKey] = useState(false);
  const profileLookups = useRef(createProfileLookups());
  const fileInputRef = useRef<HTMLInputElement>(null);

  // Every toast clears itself; a later toast does not extend an earlier one's life.
  const showToast = useCallback((message: string) => {
    setToastMessage(message);
    window.setTimeout(() => setToastMessage(""), TOAST_MS);
  }, []);

  // Every text of the output is written here, with whether it is an error text.
  const showOutput = useCallback((text: string, failed = false) => {
    setOutputText(text);
    setOutputFailed(failed);
  }, []);

  // An error text is no result: copying it would replace what the clipboard held with it.
  function refuseFailureCopy(): boolean {
    if (outputFailed) showToast(failureNotCopiedMessage);
    return outputFailed;
  }

  async function copyOutput() {
    if (outputText === "" || isProcessing) return;
    if (refuseFailureCopy()) return;
    try {
      await writeClipboardText(outputText);
    } catch {
      return;
    }
    setCopied(true);
    showToast("Copied to clipboard!");
    window.setTimeout(() => setCopied(false), COPY_MARK_MS);
  }

  async function copyAndHide() {
    if (outputText === "" || isProcessing) return;
    if (refuseFailureCopy()) return;
    try {
      await writeClipboardText(outputText);
    } catch {
      return;
    }
    setCopied(true);
    showToast("Copied! Hiding window...");
    window.setTimeout(() => {
      hideWindow().then(
        () => setCopied(false),
        () => undefined,
      );
    }, HIDE_DELAY_MS);
  }

  function toggleCloudMode(on: boolean) {
    setCloudMode(on);
    if (on) setActiveTool("cloud_rephrase");
    else if (isCloudToolId(activeTool)) setActiveTool(DEFAULT_TOOL_ID);
  }

  // Every text that enters the input (typed, pasted, summoned from the clipboard) passes here.
  const takeInputText = useCallback(
    (text: string) => {
      if (fitsWorkspace(text)) setInputText(text);
      else showToast(textTooLargeMessage);
    },
    [showToast],
  );

  const loadWriters = { setLoadedFileName, setInputText, showToast };

  function finishOnboarding() {
    localStorage.setItem(ONBOARDED_KEY, "true");
    setShowOnboarding(false);
  }

  // The mount effects run in this order.
  useEffect(() => restoreDownloadPath(setDownloadPath), []);

  // Selecting the Files tab, or a new folder while it is selected, lists the folder.
  useEffect(() => {
    if (settingsTab === "files") {
      void listSavedFiles(downloadPath, { setSavedFiles, setFilesLoading, setFilesProblem });
    }
  }, [settingsTab, downloadPath]);

  // The real folder behind the default text, asked for once, when the General tab first shows.
  const defaultFolderAsked = useRef(false);
  useEffect(() => {
    if (!settingsOpen || settingsTab !== "general" || defaultFolderAsked.current) return;
    defaultFolderAsked.current = true;
    void fetchDefaultFolder().then(setDefaultFolder);
  }, [settingsOpen, settingsTab]);

  useEffect(
    () =>
      runStartupTasks({
        account: {
          setApiKey,
          setApiKeyDraft,
          setIsVerifying,
          setUserProfile,
          lookups: profileLookups.current,
        },
        setLaunchOnStartup,
        setShowOnboarding,
        notifyDesktop: (title, body) => void notifyDesktop(title, body),
      }),
    [],
  );

  const keepNow = useKeptSession({
    inputText,
    activeTool,
    activeModifier,
    cloudMode,
    loadedFileName,
  });

  // A summoned text is rendered into the input within the task that brought the clipboard's
  // answer: left to React's scheduler, the render waits for a task of its own behind whatever the
  // engine runs first (on a busy machine several ms, and the pipeline's pause starts only then).
  // It replaces the whole draft at once, so it is kept at once: a page that ended within the
  // keeping pause would otherwise bring back the draft it replaced.
  useEffect(
    () =>
      setupSummonShortcut({
        setShortcutLabel,
        setInputText: (text) => {
          flushSync(() => takeInputText(text));
          keepNow();
        },
        showToast,
      }),
    [takeInputText, showToast, keepNow],
  );

  const settingsActions: SettingsActions = {
    setLaunchOnStartup: (on) => void setLaunchOnStartupSwitch(on, setLaunchOnStartup),
    pickDownloadFolder: () => void pickDownloadFolder({ setDownloadPath, showToast }),
    openDownloadFolder: () => void openDownloadFolder(downloadPath, showToast),
    listSavedFiles: () =>
      void listSavedFiles(downloadPath, { setSavedFiles, setFilesLoading, setFilesProblem }),
    connectApiKey: () =>
      void connectApiKey(apiKeyDraft, {
        setApiKey,
        setApiKeyDraft,
        setIsVerifying,
        setUserProfile,
        lookups: profileLookups.current,
        setIsSavingKey,
        showToast,
        notifyDesktop: (title, body) => void notifyDesktop(title, body),
      }),
  };

  useEffect(() => {
    if (keptRead === "tooLarge") showToast(textTooLargeMessage);
    else if (keptRead) showToast(restoredMessage);
  }, [keptRead, showToast]);

  // A kept input's output is computed again like any other's.
  useProcessInput(
    { inputText, activeTool, apiKey, activeModifier },
    { setOutputText: showOutput, setIsProcessing, setCopied },
    pipelineTools,
  );

  const workspace: WorkspaceState = {
    inputText,
    setInputText,
    outputText,
    setOutputText,
    activeTool,
    setActiveTool,
    copied,
    setCopied,
    cloudMode,
    setCloudMode,
    settingsOpen,
    setSettingsOpen,
    settingsTab,
    setSettingsTab,
    apiKey,
    setApiKey,
    apiKeyDraft,
    setApiKeyDraft,
    isProcessing,
    setIsProcessing,
    isVerifying,
    setIsVerifying,
    isSavingKey,
    setIsSavingKey,
    activeModifier,
    setActiveModifier,
    shortcutLabel,
    setShortcutLabel,
    showOnboarding,
    setShowOnboarding,
    onboardingStep,
    setOnboardingStep,
    toastMessage,
    setToastMessage,
    launchOnStartup,
    setLaunchOnStartup,
    autoUpdates,
    setAutoUpdates,
    downloadPath,
    setDownloadPath,
    savedFiles,
    setSavedFiles,
    filesLoading,
    setFilesLoading,
    filesProblem,
    setFilesProblem,
    defaultFolder,
    setDefaultFolder,
    loadedFileName,
    setLoadedFileName,
    isDragging,
    setIsDragging,
    userProfile,
    setUserProfile,
    fileInputRef,
    showToast,
  };

  return (
    <>
      {settingsOpen ? (
        <SettingsView workspace={workspace} actions={settingsActions} />
      ) : (
        <WorkspaceView
          inputText={inputText}
          setInputText={takeInputText}
          refusePaste={() => showToast(textTooLargeMessage)}
          outputText={outputText}
          activeTool={activeTool}
          setActiveTool={setActiveTool}
          copied={copied}
          cloudMode={cloudMode}
          isProcessing={isProcessing}
          shortcutLabel={shortcutLabel}
          loadedFileName={loadedFileName}
          setLoadedFileName={setLoadedFileName}
          isDragging={isDragging}
          setIsDragging={setIsDragging}
          showOnboarding={showOnboarding}
          setSettingsOpen={setSettingsOpen}
          copyOutput={copyOutput}
          copyAndHide={copyAndHide}
          toggleCloudMode={toggleCloudMode}
          fileInputRef={fileInputRef}
          fileAccept={loadableAccept}
          loadChosenFile={(event) => loadChosenFile(event, loadWriters)}
          loadDroppedFile={(event) => loadDroppedFile(event, { ...loadWriters, setIsDragging })}
          saveOutputAs={() =>
            void saveOutputAs({ outputText, downloadPath, loadedFileName, activeTool }, showToast)
          }
          onboardingOverlay={
            <OnboardingOverlay
              onboardingStep={onboardingStep}
              setOnboardingStep={setOnboardingStep}
              shortcutLabel={shortcutLabel}
              finishOnboarding={finishOnboarding}
            />
          }
          modifierPills={
            <ModifierPills
              activeTool={activeTool}
              activeModifier={activeModifier}
              setActiveModifier={setActiveModifier}
            />
          }
          glyphPalette={<GlyphPalette showToast={showToast} />}
        />
      )}
      <Toast message={toastMessage} />
    </>
  );
}
