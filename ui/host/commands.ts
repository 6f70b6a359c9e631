// Typed wrappers for every host command the page sends: the command names and argument names
// the host expects, in one place. Each returns the promise of invoke(), which rejects with the
// host's error text.
import { Channel, invoke } from "./core";

export type WindowLabel = "main";

export const windowCommands = {
  show: (label: WindowLabel): Promise<void> => invoke("plugin:window|show", { label }),
  setFocus: (label: WindowLabel): Promise<void> => invoke("plugin:window|set_focus", { label }),
  hide: (label: WindowLabel): Promise<void> => invoke("plugin:window|hide", { label }),
  minimize: (label: WindowLabel): Promise<void> => invoke("plugin:window|minimize", { label }),
  toggleMaximize: (label: WindowLabel): Promise<void> =>
    invoke("plugin:window|toggle_maximize", { label }),
  // Sent by the drag area: no arguments, the calling window is meant.
  startDragging: (): Promise<void> => invoke("plugin:window|start_dragging"),
  internalToggleMaximize: (): Promise<void> => invoke("plugin:window|internal_toggle_maximize"),
};

/**
 * How the clipboard's text begins: `start` from its first character that is not whitespace, at
 * most the asked number of UTF-16 units; `cut` when more than whitespace follows; `digest` equal
 * for equal texts, "" for an empty one.
 */
export interface ClipboardStart {
  start: string;
  cut: boolean;
  digest: string;
}

export const clipboard = {
  readText: (): Promise<string> => invoke("plugin:clipboard-manager|read_text"),
  readTextStart: (limit: number): Promise<ClipboardStart> =>
    invoke("plugin:clipboard-manager|read_text", { limit }),
  writeText: (text: string): Promise<void> =>
    invoke("plugin:clipboard-manager|write_text", { text }),
};

/**
 * A message of the hot-key service, one per press and one per release; on a Wayland desktop also
 * one when the desktop stops delivering the key to the program ("Unbound": its portal went away or
 * ended the session) and when it delivers it again ("Bound").
 */
export interface ShortcutEvent {
  shortcut: string;
  id: number;
  state: "Pressed" | "Released" | "Bound" | "Unbound";
}

export const globalShortcut = {
  register: (accelerator: string, handler: Channel<ShortcutEvent>): Promise<void> =>
    invoke("plugin:global-shortcut|register", { shortcuts: [accelerator], handler }),
  unregisterAll: (): Promise<void> => invoke("plugin:global-shortcut|unregister_all", {}),
};

export interface OpenDialogOptions {
  directory?: boolean;
  multiple?: boolean;
  title?: string;
}

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface SaveDialogOptions {
  defaultPath?: string;
  filters?: DialogFilter[];
  title?: string;
}

export interface MessageDialogOptions {
  title?: string;
  kind?: "info" | "warning" | "error";
}

export const dialog = {
  /** The chosen path, or null when the user cancelled. */
  open: (options: OpenDialogOptions): Promise<string | string[] | null> =>
    invoke("plugin:dialog|open", { options }),
  save: (options: SaveDialogOptions): Promise<string | null> =>
    invoke("plugin:dialog|save", { options }),
  message: (message: string, options: MessageDialogOptions = {}): Promise<void> =>
    invoke("plugin:dialog|message", { message, ...options }),
};

/** One entry of a folder listing, as the host answers it. */
export interface DirEntry {
  name: string;
  isDirectory: boolean;
}

export const fs = {
  readDir: (path: string): Promise<DirEntry[]> => invoke("plugin:fs|read_dir", { path }),
  exists: (path: string): Promise<boolean> => invoke("plugin:fs|exists", { path }),
  /** The text travels as the raw body (its UTF-8 bytes), the path percent-encoded in a header. */
  writeTextFile: (path: string, text: string): Promise<void> =>
    invoke(
      "plugin:fs|write_text_file",
      {},
      { headers: { path: encodeURIComponent(path) }, body: text },
    ),
};

export const shell = {
  open: (path: string): Promise<void> => invoke("plugin:shell|open", { path }),
};

export const opener = {
  openUrl: (url: string): Promise<void> => invoke("plugin:opener|open_url", { url }),
};

export type NotificationPermission = "granted" | "denied" | "prompt" | "prompt-with-rationale";

export interface NotificationOptions {
  title: string;
  body?: string;
}

export const notification = {
  isPermissionGranted: (): Promise<boolean | null> =>
    invoke("plugin:notification|is_permission_granted"),
  requestPermission: (): Promise<NotificationPermission> =>
    invoke("plugin:notification|request_permission"),
  notify: (options: NotificationOptions): Promise<void> =>
    invoke("plugin:notification|notify", { options }),
};

export const autostart = {
  enable: (): Promise<void> => invoke("plugin:autostart|enable"),
  disable: (): Promise<void> => invoke("plugin:autostart|disable"),
  isEnabled: (): Promise<boolean> => invoke("plugin:autostart|is_enabled"),
};

/**
 * How the download that the page starts next ends: call it just before starting the download.
 * Resolves with the full path of the saved file; rejects with the reason nothing was saved.
 */
export function awaitDownload(): Promise<string> {
  return invoke("await_download");
}

/** The real folder that the default download text stands for (an absolute path). */
export function defaultDownloadFolder(): Promise<string> {
  return invoke("default_download_folder");
}

/** The stored API key; rejects with the credential error text when none is stored. */
export function getSecureKey(): Promise<string> {
  return invoke("get_secure_key");
}

/** Stores the key exactly as given (the empty text included). */
export function saveSecureKey(key: string): Promise<void> {
  return invoke("save_secure_key", { key });
}
