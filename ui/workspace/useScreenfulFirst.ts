import { useLayoutEffect, useReducer, useRef } from "react";
import type { RefObject } from "react";

// A text area lays out its whole text before it draws any of it: 10 KB of text take the web view
// about 9 ms here, 400 KB hundreds of milliseconds, while the box shows a few hundred characters.
// So a long new text goes into the read-only editor in two steps: first only as many characters
// as surely fill the box, laid out and drawn at once, then, after that frame, the whole text. The
// lines that show are the same in both steps (a line is broken by the text before it alone); only
// the scroll bar's thumb is longer for that one frame.

/** The narrowest advance of a character in the editor's font, in ems (Outfit's "i" and "l"). */
export const NARROWEST_CHARACTER_EM = 0.2;
/** Texts shorter than this go in whole: their layout costs less than a frame. */
export const SCREENFUL_FIRST_FROM = 4096;
/** Without a frame (a hidden view draws none), the whole text goes in after this long. */
export const WHOLE_TEXT_AFTER_MS = 100;

interface Box {
  /** Characters that fill the box's width and height and one line more, whatever they are. */
  capacity: number;
}

// The editors' line height ("normal" taken as 1.5 of the font size).
function lineHeightOf(style: CSSStyleDeclaration): number {
  return parseFloat(style.lineHeight) || parseFloat(style.fontSize) * 1.5;
}

function measure(editor: HTMLTextAreaElement): Box {
  const style = getComputedStyle(editor);
  const fontSize = parseFloat(style.fontSize);
  const lineHeight = lineHeightOf(style);
  if (!(fontSize > 0) || editor.clientWidth <= 0 || editor.clientHeight <= 0)
    return { capacity: 0 };
  const lines = Math.ceil(editor.clientHeight / lineHeight) + 1;
  const perLine = Math.ceil(editor.clientWidth / (fontSize * NARROWEST_CHARACTER_EM));
  return { capacity: lines * perLine };
}

// Whether the first part in the editor reaches below the box by a whole line: then the line it
// ends in, the only one that may break otherwise than in the whole text, is out of sight.
function fillsBox(editor: HTMLTextAreaElement): boolean {
  const style = getComputedStyle(editor);
  const lineHeight = lineHeightOf(style);
  const paddingBottom = parseFloat(style.paddingBottom) || 0;
  return editor.scrollHeight >= editor.clientHeight + paddingBottom + lineHeight;
}

function atStart(editor: HTMLTextAreaElement | null): boolean {
  return editor !== null && editor.scrollTop === 0 && editor.scrollLeft === 0;
}

function firstPart(text: string, length: number): string {
  const code = text.charCodeAt(length - 1);
  // Never half of a surrogate pair.
  return text.slice(0, code >= 0xd800 && code <= 0xdbff ? length - 1 : length);
}

/**
 * The text to put into the read-only `editor` now, for the editor to show `text`: a first part
 * while a long new text's first frame is drawn, `text` itself otherwise. `enabled` false (a text
 * whose words run on sideways) always gives `text`.
 */
export function useScreenfulFirst(
  text: string,
  editor: RefObject<HTMLTextAreaElement | null>,
  enabled: boolean,
): string {
  const box = useRef<Box>({ capacity: 0 });
  const whole = useRef<string | null>(null);
  const [, showWhole] = useReducer((count: number) => count + 1, 0);
  const capacity = box.current.capacity;
  const staged =
    enabled &&
    whole.current !== text &&
    capacity > 0 &&
    text.length >= SCREENFUL_FIRST_FROM &&
    text.length > 2 * capacity &&
    // Read last, and only for a new long text, before it goes in (reading it lays out what
    // changed): a person who scrolled the editor keeps the whole text, and with it the place.
    atStart(editor.current);
  const shown = staged ? firstPart(text, capacity) : text;

  useLayoutEffect(() => {
    const current = editor.current;
    if (current !== null) box.current = measure(current);
    if (!staged) {
      whole.current = text;
      return;
    }
    const finish = () => {
      whole.current = text;
      showWhole();
    };
    if (current === null || !fillsBox(current)) {
      // Too little to fill the box after all (a resized window, characters without width):
      // the whole text goes in before anything is drawn.
      finish();
      return;
    }
    let timer: number | undefined;
    const frame = requestAnimationFrame(() => {
      // A task queued in a frame's callbacks runs once that frame has been drawn.
      timer = window.setTimeout(finish, 0);
    });
    const fallback = window.setTimeout(finish, WHOLE_TEXT_AFTER_MS);
    return () => {
      cancelAnimationFrame(frame);
      window.clearTimeout(timer);
      window.clearTimeout(fallback);
    };
  }, [editor, staged, text]);

  return shown;
}
