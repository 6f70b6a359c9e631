// Files in and out: text files loaded into the input editor (chosen or dropped), and the output
// saved through the host's save dialog, or handed to the web view as a download when that fails.
import type { ChangeEvent, DragEvent } from "react";
import { awaitDownload, dialog, fs } from "../host/commands";
import { fileFitsWorkspace, fitsWorkspace, textTooLargeMessage } from "./textLimit";
import { DEFAULT_DOWNLOAD_PATH } from "./workspaceState";

export const loadableExtensions = [
  ".md",
  ".markdown",
  ".rst",
  ".log",
  ".nfo",
  ".text",
  ".txt",
  ".csv",
  ".tsv",
  ".lst",
  ".rtf",
  ".eml",
  ".ini",
  ".env",
  ".cfg",
  ".conf",
];

/** The accept list of the hidden file input. */
export const loadableAccept = loadableExtensions.join(",");

export const saveFileFilter = {
  name: "VornText File",
  extensions: ["txt", "md", "csv", "log", "ini", "json", "yaml", "xml"],
};

export interface LoadWriters {
  setLoadedFileName: (name: string | null) => void;
  setInputText: (text: string) => void;
  showToast: (message: string) => void;
}

export interface DropWriters extends LoadWriters {
  setIsDragging: (dragging: boolean) => void;
}

/** What Save As works on: the values at the press, whatever changes while the dialog is open. */
export interface SaveSnapshot {
  outputText: string;
  downloadPath: string;
  loadedFileName: string | null;
  activeTool: string;
}

// The name is taken at once; the text replaces the input when the read completes. An unreadable
// file leaves the input as it was. A file too large for the workspace is not read at all; one
// whose text grows past the limit as it is decoded (bytes that are not UTF-8 become three-byte
// replacement characters) is refused once read.
function readIntoInput(file: File, writers: LoadWriters): void {
  if (!fileFitsWorkspace(file.size)) {
    writers.showToast(textTooLargeMessage);
    return;
  }
  writers.setLoadedFileName(file.name);
  const reader = new FileReader();
  reader.onload = () => {
    if (typeof reader.result !== "string") return;
    if (fitsWorkspace(reader.result)) writers.setInputText(reader.result);
    else writers.showToast(textTooLargeMessage);
  };
  reader.readAsText(file);
}

export function loadChosenFile(event: ChangeEvent<HTMLInputElement>, writers: LoadWriters): void {
  const input = event.target;
  const file = input.files?.[0];
  if (!file) return;
  readIntoInput(file, writers);
  // Choosing the same file again must count as a new choice.
  input.value = "";
}

export function loadDroppedFile(event: DragEvent<HTMLElement>, writers: DropWriters): void {
  event.preventDefault();
  writers.setIsDragging(false);
  const file = event.dataTransfer?.files?.[0];
  if (!file) return;
  readIntoInput(file, writers);
}

export function buildSaveFileName(loadedFileName: string | null, activeTool: string): string {
  const isMarkdown = activeTool === "csv2md";
  const ext = isMarkdown ? ".md" : ".txt";
  if (!loadedFileName) return `VornText_${activeTool}${ext}`;
  const point = loadedFileName.lastIndexOf(".");
  if (point < 0) return `${loadedFileName}_VornText_${activeTool}${ext}`;
  const base = loadedFileName.slice(0, point);
  const fileExt = loadedFileName.slice(point);
  return `${base}_VornText_${activeTool}${isMarkdown ? ".md" : fileExt}`;
}

const saveFailedMessage = "Error saving file.";

// Hands the text to the web view as a download and waits for the host to say how it ended:
// resolves with the path of the saved file, rejects when nothing was saved.
async function downloadText(text: string, name: string): Promise<string> {
  const outcome = awaitDownload();
  const url = URL.createObjectURL(new Blob([text], { type: "text/plain" }));
  const link = document.createElement("a");
  link.href = url;
  link.download = name;
  document.body.appendChild(link);
  link.click();
  document.body.removeChild(link);
  URL.revokeObjectURL(url);
  const saved: unknown = await outcome;
  if (typeof saved !== "string" || saved === "") throw new Error("The download saved no file");
  return saved;
}

// "/home/u/Downloads/notes.txt" -> ["/home/u/Downloads", "notes.txt"]
function splitPath(path: string): [string, string] {
  const cut = Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\"));
  return cut < 0 ? ["", path] : [path.slice(0, cut) || path.slice(0, 1), path.slice(cut + 1)];
}

/**
 * Saves the output through the host's save dialog; when the dialog or the write fails, the web
 * view downloads it under the proposed name instead. A save is reported only once a file was
 * written, naming where the download went; when nothing was written, the toast says so.
 * Never rejects.
 */
export async function saveOutputAs(
  snapshot: SaveSnapshot,
  showToast: (message: string) => void,
): Promise<void> {
  const { outputText, downloadPath, loadedFileName, activeTool } = snapshot;
  const name = buildSaveFileName(loadedFileName, activeTool);
  try {
    const defaultPath = downloadPath !== DEFAULT_DOWNLOAD_PATH ? `${downloadPath}\\${name}` : name;
    const chosen: unknown = await dialog.save({ defaultPath, filters: [saveFileFilter] });
    if (chosen === null || chosen === undefined || chosen === "") return;
    if (typeof chosen !== "string") throw new Error("The save dialog answered no path");
    // The host takes the text as the raw body and the path percent-encoded in a header.
    await fs.writeTextFile(chosen, outputText);
    showToast("File saved!");
  } catch (error) {
    console.warn("Falling back to web download", error);
    try {
      const [folder, savedName] = splitPath(await downloadText(outputText, name));
      showToast(folder === "" ? `Saved as ${savedName}` : `Saved as ${savedName} in ${folder}`);
    } catch (failure) {
      console.error("Failed to save file", failure);
      showToast(saveFailedMessage);
    }
  }
}
