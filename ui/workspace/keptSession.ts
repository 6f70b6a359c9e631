// The workspace's texts kept in the page's session storage, which lives with the window rather
// than with the web process: when that process ends and the host loads the page again, the new
// page finds them there and nothing typed is lost. Session storage ends with the program, so a
// later start begins empty as before.
//
// Writes wait until the texts have rested, and each key is written only when its text changed:
// typing into a text of half a megabyte copies it out at most once per pause, not per key.
import { useEffect, useRef } from "react";

export const KEEP_PAUSE_MS = 300;

const INPUT_KEY = "vorntext_kept_input";
const OUTPUT_KEY = "vorntext_kept_output";
const VIEW_KEY = "vorntext_kept_view";

export const restoredMessage = "VornText's page stopped and was reloaded: your text is back.";

export interface KeptSession {
  inputText: string;
  outputText: string;
  activeTool: string;
  activeModifier: string;
  cloudMode: boolean;
  loadedFileName: string | null;
  /** The output belongs to the input as it is (no cloud request was still waiting). */
  outputCurrent: boolean;
}

type KeptView = Omit<KeptSession, "inputText" | "outputText">;

function isKeptView(value: unknown): value is KeptView {
  const view = value as Partial<KeptView> | null;
  return (
    typeof view === "object" &&
    view !== null &&
    typeof view.activeTool === "string" &&
    typeof view.activeModifier === "string" &&
    typeof view.cloudMode === "boolean" &&
    (view.loadedFileName === null || typeof view.loadedFileName === "string") &&
    typeof view.outputCurrent === "boolean"
  );
}

/** What an earlier page of this window kept, or null when it kept no text. */
export function readKeptSession(): KeptSession | null {
  try {
    const inputText = sessionStorage.getItem(INPUT_KEY);
    const viewText = sessionStorage.getItem(VIEW_KEY);
    if (!inputText || viewText === null) return null;
    const view: unknown = JSON.parse(viewText);
    if (!isKeptView(view)) return null;
    const outputText = sessionStorage.getItem(OUTPUT_KEY);
    return {
      ...view,
      inputText,
      outputText: outputText ?? "",
      outputCurrent: view.outputCurrent && outputText !== null,
    };
  } catch {
    return null;
  }
}

function forgetSession(): void {
  try {
    sessionStorage.removeItem(VIEW_KEY);
    sessionStorage.removeItem(INPUT_KEY);
    sessionStorage.removeItem(OUTPUT_KEY);
  } catch {
    // Nothing kept can be read back either.
  }
}

function writeSession(session: KeptSession, written: { input?: string; output?: string }): void {
  const { inputText, outputText, ...view } = session;
  if (inputText === "") {
    forgetSession();
    written.input = undefined;
    written.output = undefined;
    return;
  }
  // While the texts are rewritten the view says the output may not match, so that a page that
  // ends in between runs the tool again rather than show a stale output.
  const textsChanged = written.input !== inputText || written.output !== outputText;
  if (textsChanged) {
    sessionStorage.setItem(VIEW_KEY, JSON.stringify({ ...view, outputCurrent: false }));
  }
  if (written.input !== inputText) {
    written.output = undefined;
    sessionStorage.removeItem(OUTPUT_KEY);
    sessionStorage.setItem(INPUT_KEY, inputText);
    written.input = inputText;
  }
  let outputKept = true;
  if (written.output !== outputText) {
    try {
      sessionStorage.setItem(OUTPUT_KEY, outputText);
      written.output = outputText;
    } catch {
      // No room for the output as well: the input alone comes back and the tool runs again.
      outputKept = false;
    }
  }
  sessionStorage.setItem(
    VIEW_KEY,
    JSON.stringify({ ...view, outputCurrent: view.outputCurrent && outputKept }),
  );
}

/** Keeps `session` in the page's session storage once it has rested. */
export function useKeptSession(session: KeptSession): void {
  const written = useRef<{ input?: string; output?: string }>({});
  const { inputText, outputText, activeTool, activeModifier, cloudMode, loadedFileName } = session;
  const { outputCurrent } = session;
  useEffect(() => {
    const timer = window.setTimeout(() => {
      const current = {
        ...{ inputText, outputText, activeTool, activeModifier, cloudMode, loadedFileName },
        outputCurrent,
      };
      try {
        writeSession(current, written.current);
      } catch (error) {
        // The storage is full or gone: the texts are not kept (nor an older state of them), and
        // the workspace goes on.
        written.current = {};
        forgetSession();
        console.warn("Could not keep the texts", error);
      }
    }, KEEP_PAUSE_MS);
    return () => window.clearTimeout(timer);
  }, [inputText, outputText, activeTool, activeModifier, cloudMode, loadedFileName, outputCurrent]);
}
