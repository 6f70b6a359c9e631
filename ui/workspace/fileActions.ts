// Files in and out: text files loaded into the input editor (chosen or dropped), and the output
// saved through the host's save dialog, or handed to the web view as a download when that fails.
import type { ChangeEvent, DragEvent } from "react";
import { awaitDownload, dialog, fs } from "../host/commands";
import { MAX_FILE_BYTES, decodeFileText } from "./fileText";
import { textTooLargeMessage } from "./textLimit";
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

/** The type under which the host's drop names a dropped file it could not read, and why. */
export const unreadableDropType = "application/x-vorntext-unreadable-file";

const unreadableMessages: Record<string, (name: string) => string> = {
  unreadable: (name) => `Could not read ${name}.`,
  "not-a-file": (name) => `Could not read ${name}: only files can be loaded.`,
  "no-answer": (name) => `Could not read ${name}: its drive did not answer within 10 seconds.`,
};

const notTextMessage = (name: string) => `Could not load ${name}: it is not UTF-8 text.`;

// A file that cannot be read names the input all the same, as a taken file does; the input keeps
// its text.
function reportUnreadable(name: string, reason: string, writers: LoadWriters): void {
  if (reason === "too-large") {
    writers.showToast(textTooLargeMessage);
    return;
  }
  writers.setLoadedFileName(name);
  writers.showToast((unreadableMessages[reason] ?? unreadableMessages.unreadable)(name));
}

// The text replaces the input, and the file's name the loaded name, only once the whole file was
// read and taken: a file refused as too large or as not text leaves both as they were, so that
// Save As is not named after a file that was never loaded. A file too large for any text the
// workspace takes is not read at all.
function readIntoInput(file: File, writers: LoadWriters): void {
  if (file.size > MAX_FILE_BYTES) {
    writers.showToast(textTooLargeMessage);
    return;
  }
  const reader = new FileReader();
  reader.onload = () => {
    if (reader.result === null || typeof reader.result === "string") return;
    const read = decodeFileText(new Uint8Array(reader.result));
    if ("text" in read) {
      writers.setLoadedFileName(file.name);
      writers.setInputText(read.text);
    } else {
      writers.showToast(
        read.refused === "too-large" ? textTooLargeMessage : notTextMessage(file.name),
      );
    }
  };
  reader.onerror = () => reportUnreadable(file.name, "unreadable", writers);
  reader.readAsArrayBuffer(file);
}

export function loadChosenFile(event: ChangeEvent<HTMLInputElement>, writers: LoadWriters): void {
  const input = event.target;
  const file = input.files?.[0];
  if (!file) return;
  readIntoInput(file, writers);
  // Choosing the same file again must count as a new choice.
  input.value = "";
}

// The host's note on a dropped file it could not read: {"name": ..., "reason": ...}.
function unreadableDrop(data: DataTransfer | null): { name: string; reason: string } | null {
  const note = data?.getData(unreadableDropType);
  if (!note) return null;
  try {
    const parsed: unknown = JSON.parse(note);
    if (typeof parsed !== "object" || parsed === null) return null;
    const { name, reason } = parsed as Record<string, unknown>;
    return typeof name === "string" && typeof reason === "string" ? { name, reason } : null;
  } catch {
    return null;
  }
}

export function loadDroppedFile(event: DragEvent<HTMLElement>, writers: DropWriters): void {
  event.preventDefault();
  writers.setIsDragging(false);
  const file = event.dataTransfer?.files?.[0];
  if (file) {
    readIntoInput(file, writers);
    return;
  }
  const unreadable = unreadableDrop(event.dataTransfer);
  if (unreadable) reportUnreadable(unreadable.name, unreadable.reason, writers);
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
