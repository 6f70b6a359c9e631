// The workspace's input and view kept in the page's session storage, which lives with the window
// rather than with the web process: when that process ends and the host loads the page again, the
// new page finds them there and nothing typed is lost. Session storage ends with the program, so
// a later start begins empty as before.
//
// While the texts change they are written at least once every KEEP_PAUSE_MS, counted from the
// first change not yet written (a deadline that further keys do not push back: steady typing is
// kept as it goes, and a text of half a megabyte is copied out at most once per pause, not per
// key). A text that arrives whole, as a summoned one, is written at once through `keepNow`.
//
// The output is not kept: a new page computes it again from the kept input, so what it shows is
// always the tool's own result for that input.
import { useCallback, useEffect, useLayoutEffect, useRef } from "react";
import { rephraseStyles, translateLanguages } from "../cloud/modifiers";
import { fitsWorkspace } from "./textLimit";
import { isCloudToolId, toolGroups } from "./toolGroups";

export const KEEP_PAUSE_MS = 300;

const INPUT_KEY = "vorntext_kept_input";
const VIEW_KEY = "vorntext_kept_view";

export const restoredMessage = "VornText's page stopped and was reloaded: your text is back.";

export interface KeptSession {
  inputText: string;
  activeTool: string;
  activeModifier: string;
  cloudMode: boolean;
  loadedFileName: string | null;
}

/** What an earlier page kept: nothing, a text too large to take in, or a session to restore. */
export type KeptRead = KeptSession | "tooLarge" | null;

type KeptView = Omit<KeptSession, "inputText">;

const toolIds = new Set(toolGroups.flatMap((group) => group.options.map((option) => option.id)));
const modifierIds = new Set([...rephraseStyles, ...translateLanguages].map((option) => option.id));

// The storage is the page's own, but whatever it holds is taken in as any other input is: only
// the tools and pills the page offers, and a cloud tool only with Cloud Mode on.
function isKeptView(value: unknown): value is KeptView {
  const view = value as Partial<KeptView> | null;
  return (
    typeof view === "object" &&
    view !== null &&
    typeof view.activeTool === "string" &&
    toolIds.has(view.activeTool) &&
    typeof view.activeModifier === "string" &&
    modifierIds.has(view.activeModifier) &&
    typeof view.cloudMode === "boolean" &&
    (view.cloudMode || !isCloudToolId(view.activeTool)) &&
    (view.loadedFileName === null || typeof view.loadedFileName === "string")
  );
}

/** What an earlier page of this window kept, read once when the page starts. */
export function readKeptSession(): KeptRead {
  try {
    const inputText = sessionStorage.getItem(INPUT_KEY);
    const viewText = sessionStorage.getItem(VIEW_KEY);
    if (!inputText || viewText === null) return null;
    if (!fitsWorkspace(inputText)) return "tooLarge";
    const view: unknown = JSON.parse(viewText);
    if (!isKeptView(view)) return null;
    const { activeTool, activeModifier, cloudMode, loadedFileName } = view;
    return { inputText, activeTool, activeModifier, cloudMode, loadedFileName };
  } catch {
    return null;
  }
}

function forgetSession(): void {
  try {
    sessionStorage.removeItem(VIEW_KEY);
    sessionStorage.removeItem(INPUT_KEY);
  } catch {
    // Nothing kept can be read back either.
  }
}

function writeSession(session: KeptSession, written: { input?: string }): void {
  const { inputText, activeTool, activeModifier, cloudMode, loadedFileName } = session;
  if (inputText === "") {
    forgetSession();
    written.input = undefined;
    return;
  }
  if (written.input !== inputText) {
    sessionStorage.setItem(INPUT_KEY, inputText);
    written.input = inputText;
  }
  sessionStorage.setItem(
    VIEW_KEY,
    JSON.stringify({ activeTool, activeModifier, cloudMode, loadedFileName }),
  );
}

/**
 * Keeps `session` in the page's session storage: at most KEEP_PAUSE_MS after a change, however
 * often it changes. Gives `keepNow`, which writes the session as it was last rendered at once.
 */
export function useKeptSession(session: KeptSession): () => void {
  const written = useRef<{ input?: string }>({});
  const latest = useRef(session);
  const timer = useRef<number | undefined>(undefined);
  const { inputText, activeTool, activeModifier, cloudMode, loadedFileName } = session;

  const keepNow = useCallback(() => {
    window.clearTimeout(timer.current);
    timer.current = undefined;
    try {
      writeSession(latest.current, written.current);
    } catch (error) {
      // The storage is full or gone: the texts are not kept (nor an older state of them), and
      // the workspace goes on.
      written.current = {};
      forgetSession();
      console.warn("Could not keep the texts", error);
    }
  }, []);

  // The latest session is known as soon as it is rendered, so that `keepNow` called right after
  // a synchronous render writes it.
  useLayoutEffect(() => {
    latest.current = { inputText, activeTool, activeModifier, cloudMode, loadedFileName };
    if (timer.current === undefined) timer.current = window.setTimeout(keepNow, KEEP_PAUSE_MS);
  }, [inputText, activeTool, activeModifier, cloudMode, loadedFileName, keepNow]);

  useEffect(
    () => () => {
      window.clearTimeout(timer.current);
      timer.current = undefined;
    },
    [],
  );
  return keepNow;
}
