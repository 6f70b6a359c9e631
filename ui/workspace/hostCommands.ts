import { clipboard, windowCommands, type WindowLabel } from "../host/commands";

// The page runs in the one window the program has.
export const WINDOW_LABEL: WindowLabel = "main";

export const minimizeWindow = (): Promise<void> => windowCommands.minimize(WINDOW_LABEL);
export const toggleMaximizeWindow = (): Promise<void> =>
  windowCommands.toggleMaximize(WINDOW_LABEL);
export const hideWindow = (): Promise<void> => windowCommands.hide(WINDOW_LABEL);
export const writeClipboardText = (text: string): Promise<void> => clipboard.writeText(text);
