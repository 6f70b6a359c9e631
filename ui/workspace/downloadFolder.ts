// The download folder: kept in the page's storage, chosen with the host's folder dialog, opened
// in the file manager and listed in the preferences' Files tab.
import { dialog, fs, shell } from "../host/commands";
import type { FolderEntry } from "./workspaceState";

export const DOWNLOAD_PATH_KEY = "vorntext_download_path";
export const FOLDER_DIALOG_TITLE = "Select Default Download Folder";

export interface FolderWriters {
  setDownloadPath: (path: string) => void;
  showToast: (message: string) => void;
}

export interface ListingWriters {
  setSavedFiles: (entries: FolderEntry[]) => void;
  setFilesLoading: (loading: boolean) => void;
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
    showToast("Error opening folder.");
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

/** Lists the download folder; a failed listing keeps the earlier list. Never rejects. */
export async function listSavedFiles(downloadPath: string, writers: ListingWriters): Promise<void> {
  writers.setFilesLoading(true);
  try {
    const answer: unknown = await fs.readDir(downloadPath);
    writers.setSavedFiles(sortFolderEntries(answer));
  } catch (error) {
    console.error(error);
  } finally {
    writers.setFilesLoading(false);
  }
}
