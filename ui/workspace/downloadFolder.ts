// The download folder: kept in the page's storage, chosen with the host's folder dialog, opened
// in the file manager and listed in the preferences' Files tab.
import { defaultDownloadFolder, dialog, fs, shell } from "../host/commands";
import { DEFAULT_DOWNLOAD_PATH, type FolderEntry } from "./workspaceState";

export const DOWNLOAD_PATH_KEY = "vorntext_download_path";
export const FOLDER_DIALOG_TITLE = "Select Default Download Folder";

export interface FolderWriters {
  setDownloadPath: (path: string) => void;
  showToast: (message: string) => void;
}

export interface ListingWriters {
  setSavedFiles: (entries: FolderEntry[]) => void;
  setFilesLoading: (loading: boolean) => void;
  /** What kept the latest listing from the folder; null once a listing succeeded. */
  setFilesProblem: (problem: string | null) => void;
}

// The host ends its refusal of a folder with one of these reasons (the system's own reason may
// follow in brackets); each has the text the user reads.
const FOLDER_PROBLEMS: [reason: string, text: string][] = [
  [
    "it does not exist and cannot be made",
    "The download folder does not exist and cannot be made.",
  ],
  ["it does not exist", "The download folder does not exist."],
  ["it is not a folder", "The download location is not a folder."],
  ["it cannot be read", "The download folder cannot be read."],
];

export const UNLISTED_FOLDER_TEXT = "The folder could not be listed.";

/** What is wrong with the download folder, by the host's error; null for any other failure. */
export function folderProblem(error: unknown): string | null {
  const said = String(error);
  for (const [reason, text] of FOLDER_PROBLEMS) {
    const at = said.lastIndexOf(`": ${reason}`);
    if (at < 0) continue;
    const rest = said.slice(at + reason.length + 3);
    if (rest === "" || /^ \([^()]*\)$/.test(rest)) return text;
  }
  return null;
}

/**
 * The folder the field shows: the real folder that the default text stands for, once the host
 * told it (where there is none, the text itself); any chosen folder as it is.
 */
export function shownDownloadPath(downloadPath: string, defaultFolder: string | null): string {
  return downloadPath === DEFAULT_DOWNLOAD_PATH && defaultFolder ? defaultFolder : downloadPath;
}

/** The host's real folder for the default text, or null where the host has none. */
export async function fetchDefaultFolder(): Promise<string | null> {
  try {
    const folder: unknown = await defaultDownloadFolder();
    return typeof folder === "string" && folder !== "" ? folder : null;
  } catch {
    return null;
  }
}

/**
 * Takes the stored folder, and keeps the web view from opening a file dropped where no handler
 * of the page takes it (the preferences view). Returns the clean-up that removes the guards.
 */
export function restoreDownloadPath(setDownloadPath: (path: string) => void): () => void {
  const stored = localStorage.getItem(DOWNLOAD_PATH_KEY);
  if (stored) setDownloadPath(stored);
  const cancel = (event: Event) => event.preventDefault();
  window.addEventListener("dragover", cancel);
  window.addEventListener("drop", cancel);
  return () => {
    window.removeEventListener("dragover", cancel);
    window.removeEventListener("drop", cancel);
  };
}

export async function pickDownloadFolder(writers: FolderWriters): Promise<void> {
  try {
    const chosen: unknown = await dialog.open({
      directory: true,
      multiple: false,
      title: FOLDER_DIALOG_TITLE,
    });
    if (typeof chosen !== "string" || chosen === "") return;
    writers.setDownloadPath(chosen);
    localStorage.setItem(DOWNLOAD_PATH_KEY, chosen);
    writers.showToast("Download folder updated!");
  } catch (error) {
    console.error(error);
    writers.showToast("Error opening directory picker.");
  }
}

export async function openDownloadFolder(
  downloadPath: string,
  showToast: (message: string) => void,
): Promise<void> {
  try {
    await shell.open(downloadPath);
  } catch (error) {
    console.error(error);
    showToast(folderProblem(error) ?? "Error opening folder.");
  }
}

/**
 * The listing as the Files tab shows it: hidden names dropped, folders first, each group in the
 * default locale's order. Throws when the host's answer is not a list.
 */
export function sortFolderEntries(answer: unknown): FolderEntry[] {
  if (!Array.isArray(answer)) throw new Error("The folder listing is not a list");
  const collator = new Intl.Collator();
  return answer
    .filter((entry): entry is Record<string, unknown> => typeof entry === "object" && !!entry)
    .map((entry) => ({ name: String(entry.name ?? ""), isDirectory: entry.isDirectory === true }))
    .filter((entry) => !entry.name.startsWith("."))
    .sort((a, b) => {
      if (a.isDirectory !== b.isDirectory) return a.isDirectory ? -1 : 1;
      return collator.compare(a.name, b.name);
    });
}

/**
 * Lists the download folder; a failed listing keeps the earlier list and says what went wrong.
 * Never rejects.
 */
export async function listSavedFiles(downloadPath: string, writers: ListingWriters): Promise<void> {
  writers.setFilesLoading(true);
  try {
    const answer: unknown = await fs.readDir(downloadPath);
    writers.setSavedFiles(sortFolderEntries(answer));
    writers.setFilesProblem(null);
  } catch (error) {
    console.error(error);
    writers.setFilesProblem(folderProblem(error) ?? UNLISTED_FOLDER_TEXT);
  } finally {
    writers.setFilesLoading(false);
  }
}
