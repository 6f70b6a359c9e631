// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ChangeEvent, DragEvent } from "react";

const host = vi.hoisted(() => ({
  calls: [] as {
    cmd: string;
    args: Record<string, unknown>;
    options?: { headers?: Record<string, string>; body?: unknown };
  }[],
  answer: (() => undefined) as (cmd: string, args: Record<string, unknown>) => unknown,
}));

vi.mock("../host/core", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../host/core")>()),
  invoke: async (
    cmd: string,
    args: Record<string, unknown> = {},
    options?: { headers?: Record<string, string>; body?: unknown },
  ) => {
    host.calls.push({ cmd, args, options });
    return host.answer(cmd, args);
  },
}));

import {
  fetchDefaultFolder,
  folderProblem,
  listSavedFiles,
  openDownloadFolder,
  pickDownloadFolder,
  restoreDownloadPath,
  shownDownloadPath,
  sortFolderEntries,
} from "./downloadFolder";
import {
  buildSaveFileName,
  loadChosenFile,
  loadDroppedFile,
  loadableAccept,
  saveOutputAs,
  unreadableDropType,
} from "./fileActions";
import type { FolderEntry } from "./workspaceState";

const commands = () => host.calls.map((call) => call.cmd);

beforeEach(() => {
  host.calls.length = 0;
  host.answer = () => undefined;
  localStorage.clear();
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe("save file names", () => {
  it.each([
    [null, "snake", "VornText_snake.txt"],
    [null, "csv2md", "VornText_csv2md.md"],
    [null, "cloud_translate", "VornText_cloud_translate.txt"],
    ["notes.txt", "title", "notes_VornText_title.txt"],
    ["data.csv", "csv2md", "data_VornText_csv2md.md"],
    ["report.final.md", "clean", "report.final_VornText_clean.md"],
    ["README", "sort", "README_VornText_sort.txt"],
    ["README", "csv2md", "README_VornText_csv2md.md"],
    [".env", "title", "_VornText_title.env"],
    ["page.html", "bionic", "page_VornText_bionic.html"],
  ])("%s with %s gives %s", (loaded, tool, name) => {
    expect(buildSaveFileName(loaded, tool)).toBe(name);
  });
});

describe("Save As", () => {
  function captureDownloads() {
    const downloads: { name: string; text: Promise<string>; href: string }[] = [];
    const blobs = new Map<string, Blob>();
    let next = 0;
    vi.stubGlobal("URL", {
      ...URL,
      createObjectURL: (blob: Blob) => {
        const url = `blob:fake/${next++}`;
        blobs.set(url, blob);
        return url;
      },
      revokeObjectURL: (url: string) => blobs.delete(url),
    });
    vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (
      this: HTMLAnchorElement,
    ) {
      const blob = blobs.get(this.getAttribute("href") ?? "");
      downloads.push({
        name: this.download,
        href: this.getAttribute("href") ?? "",
        text: blob ? blob.text() : Promise.resolve("<revoked>"),
      });
    });
    return { downloads, live: () => blobs.size };
  }

  afterEach(() => {
    vi.unstubAllGlobals();
  });

  const snapshot = {
    outputText: "héllo\nworld",
    downloadPath: "Downloads\\VornText",
    loadedFileName: null,
    activeTool: "snake",
  };

  it("proposes the bare name until a folder is chosen, then writes the answered path", async () => {
    const toasts: string[] = [];
    host.answer = (cmd) => (cmd === "plugin:dialog|save" ? "/home/u/Texts/out 1%.txt" : undefined);
    await saveOutputAs(snapshot, (t) => toasts.push(t));
    await saveOutputAs({ ...snapshot, downloadPath: "D:\\Texts" }, (t) => toasts.push(t));

    const dialogs = host.calls.filter((call) => call.cmd === "plugin:dialog|save");
    const filter = {
      name: "VornText File",
      extensions: ["txt", "md", "csv", "log", "ini", "json", "yaml", "xml"],
    };
    expect(dialogs.map((call) => call.args)).toEqual([
      { options: { defaultPath: "VornText_snake.txt", filters: [filter] } },
      { options: { defaultPath: "D:\\Texts\\VornText_snake.txt", filters: [filter] } },
    ]);
    const write = host.calls.find((call) => call.cmd === "plugin:fs|write_text_file");
    expect(write?.args).toEqual({});
    expect(write?.options).toEqual({
      headers: { path: "%2Fhome%2Fu%2FTexts%2Fout%201%25.txt" },
      body: "héllo\nworld",
    });
    expect(toasts).toEqual(["File saved!", "File saved!"]);
  });

  it("writes and downloads nothing when the dialog is cancelled", async () => {
    const { downloads } = captureDownloads();
    const toasts: string[] = [];
    host.answer = () => null;
    await saveOutputAs(snapshot, (t) => toasts.push(t));
    expect(commands()).toEqual(["plugin:dialog|save"]);
    expect(downloads).toEqual([]);
    expect(toasts).toEqual([]);
  });

  it.each([
    { failing: "plugin:dialog|save", sent: ["plugin:dialog|save"] },
    {
      failing: "plugin:fs|write_text_file",
      sent: ["plugin:dialog|save", "plugin:fs|write_text_file"],
    },
  ])("falls back to a download when $failing fails", async ({ failing, sent }) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const { downloads, live } = captureDownloads();
    const toasts: string[] = [];
    let downloadsAtAwait = -1;
    host.answer = (cmd) => {
      if (cmd === failing) throw "forbidden path";
      if (cmd === "await_download") {
        downloadsAtAwait = downloads.length;
        return "/home/u/Downloads/notes_VornText_snake (1).md";
      }
      return cmd === "plugin:dialog|save" ? "/tmp/chosen.txt" : undefined;
    };
    await saveOutputAs({ ...snapshot, loadedFileName: "notes.md" }, (t) => toasts.push(t));

    expect(commands()).toEqual([...sent, "await_download"]);
    // The host is told to wait before the download starts.
    expect(downloadsAtAwait).toBe(0);
    expect(warn.mock.calls).toEqual([["Falling back to web download", "forbidden path"]]);
    expect(downloads.map((d) => d.name)).toEqual(["notes_VornText_snake.md"]);
    expect(await downloads[0].text).toBe("héllo\nworld");
    expect(live()).toBe(0);
    expect(document.querySelectorAll("a")).toHaveLength(0);
    // The toast names the file the download became and the folder it went to.
    expect(toasts).toEqual(["Saved as notes_VornText_snake (1).md in /home/u/Downloads"]);
  });

  it("says nothing was saved when the write and the download both fail", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const { downloads } = captureDownloads();
    const toasts: string[] = [];
    host.answer = (cmd) => {
      if (cmd === "plugin:fs|write_text_file") throw "Permission denied";
      if (cmd === "await_download") {
        throw "cannot create the download folder /home/u/Downloads: Permission denied";
      }
      return cmd === "plugin:dialog|save" ? "/home/u/chosen.txt" : undefined;
    };
    await saveOutputAs(snapshot, (t) => toasts.push(t));

    expect(downloads).toHaveLength(1);
    expect(toasts).toEqual(["Error saving file."]);
    expect(error.mock.calls).toEqual([
      [
        "Failed to save file",
        "cannot create the download folder /home/u/Downloads: Permission denied",
      ],
    ]);
  });
});

describe("loading files", () => {
  function fileEvent(files: File[]) {
    const input = document.createElement("input");
    input.type = "file";
    Object.defineProperty(input, "files", { value: files, configurable: true });
    let value = "C:\\fakepath\\x";
    Object.defineProperty(input, "value", {
      get: () => value,
      set: (v: string) => {
        value = v;
      },
    });
    return { event: { target: input } as unknown as ChangeEvent<HTMLInputElement>, input };
  }

  it("offers the sixteen extensions", () => {
    expect(loadableAccept).toBe(
      ".md,.markdown,.rst,.log,.nfo,.text,.txt,.csv,.tsv,.lst,.rtf,.eml,.ini,.env,.cfg,.conf",
    );
  });

  it("takes the name with the text once read, and clears the chooser", async () => {
    const names: (string | null)[] = [];
    const texts: string[] = [];
    const { event, input } = fileEvent([new File(["\uFEFFline one\nline two"], "notes.txt")]);
    loadChosenFile(event, {
      setLoadedFileName: (n) => names.push(n),
      setInputText: (t) => texts.push(t),
      showToast: () => undefined,
    });
    expect(input.value).toBe("");
    await vi.waitFor(() => expect(texts).toEqual(["line one\nline two"]));
    expect(names).toEqual(["notes.txt"]);
  });

  it("loads the first dropped file of several, and nothing for a dragged text", async () => {
    const texts: string[] = [];
    const names: (string | null)[] = [];
    const dragging: boolean[] = [];
    const toasts: string[] = [];
    const writers = {
      setLoadedFileName: (n: string | null) => names.push(n),
      setInputText: (t: string) => texts.push(t),
      setIsDragging: (d: boolean) => dragging.push(d),
      showToast: (t: string) => toasts.push(t),
    };
    const drop = (files: File[]) => {
      const prevent = vi.fn();
      loadDroppedFile(
        {
          preventDefault: prevent,
          dataTransfer: { files, getData: () => "" },
        } as unknown as DragEvent<HTMLElement>,
        writers,
      );
      return prevent;
    };
    expect(drop([new File(["first"], "a.html"), new File(["second"], "b.txt")])).toHaveBeenCalled();
    await vi.waitFor(() => expect(texts).toEqual(["first"]));
    drop([]);
    expect(names).toEqual(["a.html"]);
    expect(dragging).toEqual([false, false]);
    expect(toasts).toEqual([]);
  });
});

// What the user is told of a file that does not load, and what stays as it was.
describe("files that do not load", () => {
  function seen() {
    return { names: [] as (string | null)[], texts: [] as string[], toasts: [] as string[] };
  }

  function writersFor(into: ReturnType<typeof seen>) {
    return {
      setLoadedFileName: (n: string | null) => into.names.push(n),
      setInputText: (t: string) => into.texts.push(t),
      setIsDragging: () => undefined,
      showToast: (t: string) => into.toasts.push(t),
    };
  }

  function choose(file: File) {
    const into = seen();
    const input = document.createElement("input");
    Object.defineProperty(input, "files", { value: [file] });
    loadChosenFile({ target: input } as unknown as ChangeEvent<HTMLInputElement>, writersFor(into));
    return into;
  }

  it.each([
    {
      kind: "Latin-1 bytes",
      file: () =>
        new File([new Uint8Array([0x63, 0x61, 0x66, 0xe9, 0x20, 0xff, 0xfe])], "latin.txt"),
      toast: "Could not load latin.txt: it is not UTF-8 text.",
    },
    {
      kind: "a small file of bytes that are not UTF-8",
      file: () => new File([new Uint8Array(200000).fill(0xff)], "binary.dat"),
      toast: "Could not load binary.dat: it is not UTF-8 text.",
    },
    {
      kind: "a UTF-8 file of 512 KB and one byte",
      file: () => new File(["a".repeat(512 * 1024 + 1)], "large.txt"),
      toast: "Text too large: VornText works on texts up to 512 KB.",
    },
    {
      kind: "525,312 bytes of Hebrew",
      file: () => new File(["\u05D0".repeat(262656)], "over.txt"),
      toast: "Text too large: VornText works on texts up to 512 KB.",
    },
  ])("refuses $kind with a toast, leaving the input and its name", async ({ file, toast }) => {
    const into = choose(file());
    await vi.waitFor(() => expect(into.toasts).toHaveLength(1));
    expect(into).toEqual({ names: [], texts: [], toasts: [toast] });
  });

  it("loads 512 KB of UTF-8, and 524,288 bytes of Hebrew", async () => {
    const letters = choose(new File(["a".repeat(512 * 1024)], "fits.txt"));
    const hebrew = choose(new File(["\u05D0".repeat(262144)], "hebrew.txt"));
    await vi.waitFor(() => expect(letters.texts).toHaveLength(1));
    await vi.waitFor(() => expect(hebrew.texts).toHaveLength(1));
    expect(letters.texts[0]).toHaveLength(524288);
    expect(hebrew.texts[0]).toHaveLength(262144);
    expect([...letters.names, ...hebrew.names, ...letters.toasts, ...hebrew.toasts]).toEqual([
      "fits.txt",
      "hebrew.txt",
    ]);
  });

  it("loads a UTF-16 file measured by its text, and refuses a larger file unread", async () => {
    // 300,000 letters: 600,002 bytes on disk, 300,000 bytes of text.
    const utf16 = new Uint8Array(600002);
    utf16.set([0xff, 0xfe]);
    for (let i = 2; i < utf16.length; i += 2) utf16[i] = 0x61;
    const loaded = choose(new File([utf16], "wide.txt"));
    await vi.waitFor(() => expect(loaded.texts).toHaveLength(1));
    expect(loaded.texts[0]).toBe("a".repeat(300000));

    const read = vi.spyOn(FileReader.prototype, "readAsArrayBuffer");
    const huge = choose(new File([new Uint8Array(1048579)], "huge.txt"));
    expect(huge).toEqual({
      names: [],
      texts: [],
      toasts: ["Text too large: VornText works on texts up to 512 KB."],
    });
    expect(read).not.toHaveBeenCalled();
  });

  it("names a chosen file that cannot be read, and says so", async () => {
    vi.spyOn(FileReader.prototype, "readAsArrayBuffer").mockImplementation(function (
      this: FileReader,
    ) {
      queueMicrotask(() => this.onerror?.(new ProgressEvent("error") as ProgressEvent<FileReader>));
    });
    const into = choose(new File(["gone"], "gone.txt"));
    await vi.waitFor(() => expect(into.toasts).toHaveLength(1));
    expect(into).toEqual({ names: ["gone.txt"], texts: [], toasts: ["Could not read gone.txt."] });
  });

  it.each([
    ["unreadable", ["missing.txt"], "Could not read missing.txt."],
    ["not-a-file", ["folder"], "Could not read folder: only files can be loaded."],
    [
      "no-answer",
      ["slow.txt"],
      "Could not read slow.txt: its drive did not answer within 10 seconds.",
    ],
    ["too-large", [], "Text too large: VornText works on texts up to 512 KB."],
  ])("reports a drop the host could not read (%s)", (reason, names, toast) => {
    const into = seen();
    const name = names[0] ?? "big.log";
    const data = new Map([[unreadableDropType, JSON.stringify({ name, reason })]]);
    loadDroppedFile(
      {
        preventDefault: () => undefined,
        dataTransfer: { files: [], getData: (type: string) => data.get(type) ?? "" },
      } as unknown as DragEvent<HTMLElement>,
      writersFor(into),
    );
    expect(into).toEqual({ names, texts: [], toasts: [toast] });
  });
});

describe("download folder", () => {
  it("restores a stored folder, ignores an empty one, and guards the window against drops", () => {
    const paths: string[] = [];
    localStorage.setItem("vorntext_download_path", "");
    restoreDownloadPath((p) => paths.push(p))();
    expect(paths).toEqual([]);

    localStorage.setItem("vorntext_download_path", "/home/u/Texts");
    const cleanUp = restoreDownloadPath((p) => paths.push(p));
    expect(paths).toEqual(["/home/u/Texts"]);
    const drop = new Event("drop", { cancelable: true });
    window.dispatchEvent(drop);
    expect(drop.defaultPrevented).toBe(true);
    cleanUp();
    const later = new Event("dragover", { cancelable: true });
    window.dispatchEvent(later);
    expect(later.defaultPrevented).toBe(false);
  });

  it("stores a chosen folder; a cancel changes nothing; a failure says so", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const paths: string[] = [];
    const toasts: string[] = [];
    const writers = {
      setDownloadPath: (p: string) => paths.push(p),
      showToast: (t: string) => toasts.push(t),
    };
    const answers: unknown[] = ["/home/u/Texts", null];
    host.answer = () => {
      if (answers.length === 0) throw "no dialog";
      return answers.shift();
    };
    await pickDownloadFolder(writers);
    await pickDownloadFolder(writers);
    await pickDownloadFolder(writers);
    expect(host.calls[0].args).toEqual({
      options: { directory: true, multiple: false, title: "Select Default Download Folder" },
    });
    expect(paths).toEqual(["/home/u/Texts"]);
    expect(localStorage.getItem("vorntext_download_path")).toBe("/home/u/Texts");
    expect(toasts).toEqual(["Download folder updated!", "Error opening directory picker."]);
    expect(error.mock.calls).toEqual([["no dialog"]]);
  });

  it("opens the folder as it stands; a failure raises the toast, saying what is wrong", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const toasts: string[] = [];
    await openDownloadFolder("Downloads\\VornText", (t) => toasts.push(t));
    host.answer = () => {
      throw "Failed to open with the default handler: no handler";
    };
    await openDownloadFolder("/home/u/Texts", (t) => toasts.push(t));
    host.answer = () => {
      throw 'Not allowed to open "/nowhere": it does not exist';
    };
    await openDownloadFolder("/nowhere", (t) => toasts.push(t));
    expect(host.calls.map((call) => [call.cmd, call.args])).toEqual([
      ["plugin:shell|open", { path: "Downloads\\VornText" }],
      ["plugin:shell|open", { path: "/home/u/Texts" }],
      ["plugin:shell|open", { path: "/nowhere" }],
    ]);
    expect(toasts).toEqual(["Error opening folder.", "The download folder does not exist."]);
  });

  it("lists folders first, each group in locale order, without hidden names", () => {
    const entries = sortFolderEntries([
      { name: "banana", isDirectory: false, isFile: true },
      { name: ".git", isDirectory: true },
      { name: "Image-2", isDirectory: false },
      { name: "b", isDirectory: true },
      { name: "apple", isDirectory: false },
      { name: "Image-10", isDirectory: false },
      { name: "Apple", isDirectory: false },
      { name: "a dir", isDirectory: true },
      { name: ".hidden", isDirectory: false },
    ]);
    expect(entries).toEqual([
      { name: "a dir", isDirectory: true },
      { name: "b", isDirectory: true },
      { name: "apple", isDirectory: false },
      { name: "Apple", isDirectory: false },
      { name: "banana", isDirectory: false },
      { name: "Image-10", isDirectory: false },
      { name: "Image-2", isDirectory: false },
    ]);
  });

  it("keeps the earlier list when a listing fails, says why, and always ends loading", async () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    let files: FolderEntry[] = [];
    const loading: boolean[] = [];
    const problems: (string | null)[] = [];
    const writers = {
      setSavedFiles: (f: FolderEntry[]) => {
        files = f;
      },
      setFilesLoading: (l: boolean) => loading.push(l),
      setFilesProblem: (p: string | null) => problems.push(p),
    };
    const answers: (() => unknown)[] = [
      () => [{ name: "a.txt", isDirectory: false }],
      () => {
        throw 'Failed to read folder "/home/u/Texts": it cannot be read (Permission denied)';
      },
      () => {
        throw "Command plugin:fs|read_dir not allowed by ACL";
      },
      () => [],
    ];
    host.answer = () => answers.shift()?.();
    await listSavedFiles("/home/u/Texts", writers);
    await listSavedFiles("/home/u/Texts", writers);
    expect(files).toEqual([{ name: "a.txt", isDirectory: false }]);
    await listSavedFiles("/home/u/Texts", writers);
    expect(files).toEqual([{ name: "a.txt", isDirectory: false }]);
    await listSavedFiles("/home/u/Texts", writers);
    expect(host.calls[0]).toMatchObject({
      cmd: "plugin:fs|read_dir",
      args: { path: "/home/u/Texts" },
    });
    expect(files).toEqual([]);
    expect(problems).toEqual([
      null,
      "The download folder cannot be read.",
      "The folder could not be listed.",
      null,
    ]);
    expect(loading).toEqual([true, false, true, false, true, false, true, false]);
    expect(error.mock.calls).toEqual([
      ['Failed to read folder "/home/u/Texts": it cannot be read (Permission denied)'],
      ["Command plugin:fs|read_dir not allowed by ACL"],
    ]);
  });

  // The host's refusals as it words them, and what the user reads of each.
  it.each([
    [
      'Failed to read folder "/proc/x/VornText": it does not exist and cannot be made (No such file or directory)',
      "The download folder does not exist and cannot be made.",
    ],
    [
      'Not allowed to open "/proc/x/VornText": it does not exist and cannot be made (Permission denied)',
      "The download folder does not exist and cannot be made.",
    ],
    [
      'Not allowed to open "/home/u/Gone": it does not exist',
      "The download folder does not exist.",
    ],
    [
      'Failed to read folder "/home/u/Gone": it does not exist',
      "The download folder does not exist.",
    ],
    [
      'Not allowed to open "/home/u/Downloads/VornText": it is not a folder',
      "The download location is not a folder.",
    ],
    [
      'Failed to read folder "/proc/1/map_files": it cannot be read (Permission denied)',
      "The download folder cannot be read.",
    ],
    // Every other failure keeps the general text.
    ["Failed to open with the default handler: no handler", null],
    ['Not allowed to open "relative": only absolute folder paths are opened', null],
    ['Not allowed to open "/a": it does not exist, or so', null],
    [new Error("it does not exist"), null],
  ])("reads the folder problem in %s", (error, text) => {
    expect(folderProblem(error)).toBe(text);
  });

  it("shows the real folder behind the default text, and a chosen folder as it is", async () => {
    host.answer = () => "/home/u/Downloads/VornText";
    const folder = await fetchDefaultFolder();
    expect(host.calls.map((call) => call.cmd)).toEqual(["default_download_folder"]);
    expect(folder).toBe("/home/u/Downloads/VornText");
    expect(shownDownloadPath("Downloads\\VornText", folder)).toBe("/home/u/Downloads/VornText");
    expect(shownDownloadPath("/home/u/Texts", folder)).toBe("/home/u/Texts");

    // A host without the command (or with nothing to say) leaves the text as it is.
    for (const answer of [
      () => {
        throw "Command default_download_folder not found";
      },
      () => "",
      () => null,
    ]) {
      host.answer = answer;
      const none = await fetchDefaultFolder();
      expect(none).toBe(null);
      expect(shownDownloadPath("Downloads\\VornText", none)).toBe("Downloads\\VornText");
    }
  });
});
