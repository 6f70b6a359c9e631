import { invoke } from "../host/core";

// The page runs in the one window the program has.
export const WINDOW_LABEL = "main";

export function minimizeWindow(): Promise<void> {
  return invoke("plugin:window|minimize", { label: WINDOW_LABEL });
}

export function toggleMaximizeWindow(): Promise<void> {
  return invoke("plugin:window|toggle_maximize", { label: WINDOW_LABEL });
}

export function hideWindow(): Promise<void> {
  return invoke("plugin:window|hide", { label: WINDOW_LABEL });
}

export function writeClipboardText(text: string): Promise<void> {
  return invoke("plugin:clipboard-manager|write_text", { text });
}
