// What the page does besides editing: the start-up tasks, the summon hot-key with the clipboard's
// text, the clipboard command watch, desktop notifications and start at login. None of it reports
// to the user: failures go to the console and the last good state stays.
import { Channel } from "../host/core";
import {
  autostart,
  clipboard,
  globalShortcut,
  notification,
  windowCommands,
  type ClipboardStart,
  type ShortcutEvent,
} from "../host/commands";
import { restoreApiKey, type AccountWriters } from "../cloud/account";
import { WINDOW_LABEL } from "./hostCommands";
import { textTooLargeMessage } from "./textLimit";

export type { ShortcutEvent };

export const ONBOARDED_KEY = "vorntext_onboarded";
export const CLIPBOARD_POLL_MS = 1000;
export const CLIPBOARD_COMMAND_PREFIX = "/vorn ";
// The watch looks at no more of a text than a notification shows: a command longer than this is
// cut and ends in "…". The whole text may be as large as another program likes.
export const CLIPBOARD_WATCH_LENGTH = 1000;

export interface SummonKey {
  accelerator: string;
  label: string;
}

export const PRIMARY_SUMMON: SummonKey = {
  accelerator: "CommandOrControl+Space",
  label: "Ctrl+Space",
};
export const FALLBACK_SUMMON: SummonKey = {
  accelerator: "CommandOrControl+Shift+Space",
  label: "Ctrl+Shift+Space",
};

/**
 * The label when no key summons the window: both keys are held by other programs, or the host
 * could not set up its hot-keys at all. Nothing then names a key; the tray brings the window back.
 */
export const NO_SUMMON_KEY = "";

/** What the controls bar says when no key summons. */
export const noSummonKeyShortText =
  "Both summon keys are unavailable: open VornText from the tray icon";

/** What the Shortcuts tab and the onboarding say when no key summons. */
export const noSummonKeyText =
  'Neither Ctrl+Space nor Ctrl+Shift+Space could be registered (another program holds them, or the desktop refused them): use "Show Workspace" in the tray icon\'s menu to bring VornText back.';

export type NotifyDesktop = (title: string, body: string) => void;

export interface SummonWriters {
  setShortcutLabel: (label: string) => void;
  setInputText: (text: string) => void;
  showToast: (message: string) => void;
}

export interface StartupWriters {
  account: AccountWriters;
  setLaunchOnStartup: (on: boolean) => void;
  setShowOnboarding: (on: boolean) => void;
  notifyDesktop: NotifyDesktop;
}

/**
 * Sends a desktop notification once the page may: asks the host only while the permission is
 * still undecided, and requests it when not granted. Never rejects.
 */
export async function notifyDesktop(title: string, body: string): Promise<void> {
  let granted: boolean;
  try {
    const permission = window.Notification.permission;
    if (permission !== "default") {
      granted = permission === "granted";
    } else {
      granted = (await notification.isPermissionGranted()) === true;
    }
    if (!granted) {
      granted = (await window.Notification.requestPermission()) === "granted";
    }
  } catch (error) {
    console.error("Notification failed", error);
    return;
  }
  if (granted) {
    // The host's notification object sends the notify command; nobody waits for it.
    new window.Notification(title, { title, body } as NotificationOptions);
  }
}

/**
 * The clipboard command watch: each call reads how the clipboard's text begins and raises a
 * notification for a new text whose trimmed form begins with the command prefix. The host stands
 * for the whole text with a digest, which is what `lastClipboardText` keeps, so a text already
 * seen (also across a failed read) raises nothing, however long it is.
 */
export function createClipboardWatch(notify: NotifyDesktop): () => Promise<void> {
  let lastClipboardText = "";
  return async function pollClipboardCommand() {
    let read: unknown;
    try {
      read = await clipboard.readTextStart(CLIPBOARD_WATCH_LENGTH);
    } catch {
      return;
    }
    if (!isClipboardStart(read) || read.digest === "" || read.digest === lastClipboardText) return;
    lastClipboardText = read.digest;
    const trimmed = read.cut ? read.start : read.start.trim();
    if (!trimmed.startsWith(CLIPBOARD_COMMAND_PREFIX)) return;
    const command = trimmed.slice(CLIPBOARD_COMMAND_PREFIX.length) + (read.cut ? "\u2026" : "");
    notify("VornText Background", `Command recognized: ${command}. Processing natively!`);
  };
}

function isClipboardStart(read: unknown): read is ClipboardStart {
  const fields = read as Partial<ClipboardStart> | null;
  return (
    typeof fields === "object" &&
    fields !== null &&
    typeof fields.start === "string" &&
    typeof fields.cut === "boolean" &&
    typeof fields.digest === "string"
  );
}

/**
 * The start-up tasks, started one after another without waiting for each other. Returns the
 * clean-up that stops the clipboard watch.
 */
export function runStartupTasks(writers: StartupWriters): () => void {
  void restoreApiKey(writers.account);
  autostart.isEnabled().then(
    (enabled) => writers.setLaunchOnStartup(enabled === true),
    (error: unknown) => console.error(error),
  );
  if (!localStorage.getItem(ONBOARDED_KEY)) writers.setShowOnboarding(true);
  const pollClipboardCommand = createClipboardWatch(writers.notifyDesktop);
  const timer = window.setInterval(() => void pollClipboardCommand(), CLIPBOARD_POLL_MS);
  return () => window.clearInterval(timer);
}

// The host refuses a clipboard text over the workspace's limit with an error that says so; the
// user hears it as from every other entry.
const TOO_LARGE_ERROR_START = "Text too large";

/** Shows and focuses the window and puts the clipboard's text into the input. */
export async function handleSummonPress(
  event: ShortcutEvent,
  writers: Pick<SummonWriters, "setInputText" | "showToast">,
): Promise<void> {
  if (event.state !== "Pressed") return;
  try {
    await windowCommands.show(WINDOW_LABEL);
    await windowCommands.setFocus(WINDOW_LABEL);
  } catch {
    return;
  }
  let text: unknown;
  try {
    text = await clipboard.readText();
  } catch (error) {
    if (String(error).startsWith(TOO_LARGE_ERROR_START)) writers.showToast(textTooLargeMessage);
    else console.error("Failed to read clipboard", error);
    return;
  }
  if (typeof text === "string" && text !== "") writers.setInputText(text);
}

/**
 * Runs one summon at a time: presses that come while one is under way are folded into a single
 * summon after it, so that a flood of presses shows, focuses and reads the clipboard twice at most,
 * and the last press still finds the clipboard as it was then.
 */
export function createSummoner(
  writers: Pick<SummonWriters, "setInputText" | "showToast">,
): (event: ShortcutEvent) => void {
  let running = false;
  let again = false;
  const run = async (event: ShortcutEvent) => {
    running = true;
    try {
      do {
        again = false;
        await handleSummonPress(event, writers);
      } while (again);
    } finally {
      running = false;
    }
  };
  return (event) => {
    if (event.state !== "Pressed") return;
    if (running) {
      again = true;
      return;
    }
    void run(event);
  };
}

/**
 * Registers one summon key; rejects with the host's error text. The key's channel stays open
 * after a refusal: a desktop that grants the key late, or binds it again after its portal started
 * over, says so there, and the label follows.
 */
export async function registerSummonShortcut(
  key: SummonKey,
  writers: SummonWriters,
  summon: (event: ShortcutEvent) => void = createSummoner(writers),
): Promise<void> {
  const handler = new Channel<ShortcutEvent>((event) => {
    if (event.state === "Bound") writers.setShortcutLabel(key.label);
    else if (event.state === "Unbound") writers.setShortcutLabel(NO_SUMMON_KEY);
    else summon(event);
  });
  await globalShortcut.register(key.accelerator, handler);
  writers.setShortcutLabel(key.label);
}

// A key that another registration holds counts as registered: the host says so in its error.
function alreadyRegistered(error: unknown): boolean {
  return String(error).includes("already registered");
}

async function registerSummonKeys(plainWriters: SummonWriters): Promise<void> {
  // Whether the label names a key: a key the desktop granted late keeps its label when the other
  // one is refused after it.
  let named = false;
  const writers: SummonWriters = {
    ...plainWriters,
    setShortcutLabel: (label) => {
      named = label !== NO_SUMMON_KEY;
      plainWriters.setShortcutLabel(label);
    },
  };
  const summon = createSummoner(writers);
  try {
    await globalShortcut.unregisterAll();
  } catch (error) {
    console.error("Failed to setup shortcuts", error);
    writers.setShortcutLabel(NO_SUMMON_KEY);
    return;
  }
  try {
    await registerSummonShortcut(PRIMARY_SUMMON, writers, summon);
    return;
  } catch (error) {
    if (alreadyRegistered(error)) {
      writers.setShortcutLabel(PRIMARY_SUMMON.label);
      return;
    }
    console.warn("Ctrl+Space is taken, falling back to Ctrl+Shift+Space", error);
  }
  try {
    await registerSummonShortcut(FALLBACK_SUMMON, writers, summon);
  } catch (error) {
    if (alreadyRegistered(error)) {
      writers.setShortcutLabel(FALLBACK_SUMMON.label);
      return;
    }
    console.error("Failed to register both primary and fallback shortcuts", error);
    if (!named) writers.setShortcutLabel(NO_SUMMON_KEY);
  }
}

/**
 * Frees every hot-key of the page and registers the summon key, falling back to the second key
 * when the first cannot be had. Returns the clean-up that unregisters them all.
 */
export function setupSummonShortcut(writers: SummonWriters): () => void {
  void registerSummonKeys(writers);
  return () => {
    globalShortcut.unregisterAll().catch((error: unknown) => {
      console.error(error);
    });
  };
}

/**
 * Moves the switch at once and asks the host to follow; when it refuses, the switch shows what
 * the host reports instead. Never rejects.
 */
export async function setLaunchOnStartup(
  enabled: boolean,
  setLaunchOnStartupState: (on: boolean) => void,
): Promise<void> {
  setLaunchOnStartupState(enabled);
  try {
    await (enabled ? autostart.enable() : autostart.disable());
  } catch (error) {
    console.error("Failed to toggle autostart", error);
    try {
      setLaunchOnStartupState((await autostart.isEnabled()) === true);
    } catch (readError) {
      // The host can tell neither: the switch keeps the position the user gave it.
      console.error(readError);
    }
  }
}
