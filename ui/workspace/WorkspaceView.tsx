import type { ChangeEvent, DragEvent, KeyboardEvent, ReactNode, RefObject } from "react";
import ControlsBar from "./ControlsBar";
import DropOverlay from "./DropOverlay";
import EditorGrid from "./EditorGrid";
import TitleBar from "./TitleBar";
import TopBar from "./TopBar";

export interface WorkspaceViewProps {
  inputText: string;
  setInputText: (text: string) => void;
  /** A paste into the input was refused for its size. */
  refusePaste: () => void;
  outputText: string;
  activeTool: string;
  setActiveTool: (toolId: string) => void;
  copied: boolean;
  cloudMode: boolean;
  isProcessing: boolean;
  shortcutLabel: string;
  loadedFileName: string | null;
  setLoadedFileName: (name: string | null) => void;
  isDragging: boolean;
  setIsDragging: (dragging: boolean) => void;
  showOnboarding: boolean;
  setSettingsOpen: (open: boolean) => void;
  copyOutput: () => void;
  copyAndHide: () => void;
  toggleCloudMode: (on: boolean) => void;
  fileInputRef: RefObject<HTMLInputElement | null>;
  fileAccept?: string;
  loadChosenFile: (event: ChangeEvent<HTMLInputElement>) => void;
  loadDroppedFile: (event: DragEvent<HTMLDivElement>) => void;
  saveOutputAs: () => void;
  /** Shown while `showOnboarding` is on, between the drop overlay and the top bar. */
  onboardingOverlay?: ReactNode;
  /** The style and language pills of the controls bar. */
  modifierPills?: ReactNode;
  /** The glyph palette, the last child of the view. */
  glyphPalette?: ReactNode;
}

export default function WorkspaceView(props: WorkspaceViewProps) {
  const { setIsDragging, copyAndHide } = props;

  function handleKeyDown(event: KeyboardEvent<HTMLDivElement>) {
    if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      copyAndHide();
    }
  }

  function handleInputChange(text: string) {
    props.setInputText(text);
    if (text === "") props.setLoadedFileName(null);
  }

  return (
    <div
      className="app-wrapper relative"
      onDragOver={(event) => {
        event.preventDefault();
        setIsDragging(true);
      }}
      onDragLeave={(event) => {
        event.preventDefault();
        // Leaving one element of the view for another is no leave of the view: taken as one, it
        // hid the overlay at every move and the drop found no taker.
        const next = event.relatedTarget;
        if (next instanceof Node && event.currentTarget.contains(next)) return;
        setIsDragging(false);
      }}
      onDrop={props.loadDroppedFile}
      onKeyDown={handleKeyDown}
    >
      <TitleBar />
      {props.isDragging && <DropOverlay />}
      {props.showOnboarding && props.onboardingOverlay}
      <TopBar
        cloudMode={props.cloudMode}
        onToggleCloudMode={props.toggleCloudMode}
        onOpenSettings={() => props.setSettingsOpen(true)}
      />
      <ControlsBar
        activeTool={props.activeTool}
        onToolChange={props.setActiveTool}
        cloudMode={props.cloudMode}
        outputText={props.outputText}
        isProcessing={props.isProcessing}
        copied={props.copied}
        shortcutLabel={props.shortcutLabel}
        onCopy={props.copyOutput}
        onCopyAndHide={copyAndHide}
        modifierPills={props.modifierPills}
      />
      <EditorGrid
        inputText={props.inputText}
        onInputChange={handleInputChange}
        onPasteTooLarge={props.refusePaste}
        outputText={props.outputText}
        isProcessing={props.isProcessing}
        loadedFileName={props.loadedFileName}
        fileInputRef={props.fileInputRef}
        fileAccept={props.fileAccept}
        onFileChosen={props.loadChosenFile}
        onSaveAs={props.saveOutputAs}
      />
      {props.glyphPalette}
    </div>
  );
}
