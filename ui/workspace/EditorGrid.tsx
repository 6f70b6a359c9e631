import { useMemo, useRef } from "react";
import type { ChangeEvent, ClipboardEvent, CSSProperties, RefObject } from "react";
import LineIcon from "./LineIcon";
import { hasUnwrappableWord } from "./textLayout";
import { fitsWorkspace } from "./textLimit";
import { useScreenfulFirst } from "./useScreenfulFirst";

interface EditorGridProps {
  inputText: string;
  onInputChange: (text: string) => void;
  /** A paste that would take the input past the text limit was refused. */
  onPasteTooLarge: () => void;
  outputText: string;
  isProcessing: boolean;
  loadedFileName: string | null;
  fileInputRef: RefObject<HTMLInputElement | null>;
  /** The accept list of the hidden file input. */
  fileAccept?: string;
  /** `loadChosenFile`: a file was chosen in the hidden file input. */
  onFileChosen: (event: ChangeEvent<HTMLInputElement>) => void;
  /** `saveOutputAs`. */
  onSaveAs: () => void;
}

const headerRow: CSSProperties = {
  display: "flex",
  justifyContent: "space-between",
  alignItems: "center",
  marginBottom: "0.5rem",
  padding: "0 0.5rem",
};

const smallButton: CSSProperties = {
  padding: "4px 8px",
  fontSize: "0.8rem",
  borderRadius: 8,
  gap: 6,
};

// A paste is measured before the web view inserts it: once inserted, the text is laid out whole
// before the page hears of it, and a text far over the limit holds the window for seconds only to
// be refused then. The text the paste would leave in the editor is what counts.
function refuseLargePaste(event: ClipboardEvent<HTMLTextAreaElement>): boolean {
  const pasted = event.clipboardData.getData("text/plain");
  const { value, selectionStart, selectionEnd } = event.currentTarget;
  const after = value.slice(0, selectionStart) + pasted + value.slice(selectionEnd);
  if (fitsWorkspace(after)) return false;
  event.preventDefault();
  return true;
}

function textareaClass(base: string, text: string, longWords: boolean): string {
  if (text === "") return `${base} empty-state-textarea`;
  return longWords ? `${base} unwrapped-words` : base;
}

export default function EditorGrid({
  inputText,
  onInputChange,
  onPasteTooLarge,
  outputText,
  isProcessing,
  loadedFileName,
  fileInputRef,
  fileAccept,
  onFileChosen,
  onSaveAs,
}: EditorGridProps) {
  const inputLongWords = useMemo(() => hasUnwrappableWord(inputText), [inputText]);
  const outputLongWords = useMemo(() => hasUnwrappableWord(outputText), [outputText]);
  const outputEditor = useRef<HTMLTextAreaElement>(null);
  const outputShown = useScreenfulFirst(outputText, outputEditor, !outputLongWords);
  return (
    <div className="editor-grid">
      <div className="editor-col">
        <div style={headerRow}>
          <span className="editor-label">
            Original Text
            {loadedFileName !== null && (
              <span style={{ color: "#a855f7", fontSize: "0.8rem" }}> ({loadedFileName})</span>
            )}
          </span>
          <button
            type="button"
            className="icon-button"
            style={smallButton}
            onClick={() => fileInputRef.current?.click()}
          >
            <LineIcon name="upload" size={14} />
            Load File
          </button>
          <input
            type="file"
            ref={fileInputRef}
            accept={fileAccept}
            onChange={onFileChosen}
            style={{ display: "none" }}
          />
        </div>
        <textarea
          className={textareaClass("styled-textarea", inputText, inputLongWords)}
          value={inputText}
          placeholder="Paste your text or drop a file here..."
          spellCheck={false}
          aria-label="Original Text"
          onChange={(event) => onInputChange(event.target.value)}
          onPaste={(event) => {
            if (refuseLargePaste(event)) onPasteTooLarge();
          }}
        />
      </div>
      <div className="editor-col relative">
        <div style={headerRow}>
          <span className="editor-label">Formatted Output</span>
          <button
            type="button"
            className="icon-button"
            style={smallButton}
            disabled={outputText === ""}
            onClick={onSaveAs}
          >
            <LineIcon name="download" size={14} />
            Save As
          </button>
        </div>
        <textarea
          ref={outputEditor}
          className={textareaClass("styled-textarea readonly", outputText, outputLongWords)}
          value={outputShown}
          readOnly
          placeholder="Formatted output will materialize here..."
          spellCheck={false}
          aria-label="Formatted Output"
          style={{ opacity: isProcessing ? 0.5 : 1 }}
        />
      </div>
    </div>
  );
}
