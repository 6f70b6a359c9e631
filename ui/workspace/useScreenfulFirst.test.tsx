// @vitest-environment jsdom
import { act, cleanup, render, screen, waitFor } from "@testing-library/react";
import { useRef } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useScreenfulFirst } from "./useScreenfulFirst";

// jsdom lays nothing out: the editor's box is given here. 400 x 100 px at 16 px text and 24 px
// lines holds 125 characters of 0.2 em in a line and 6 lines (5 and one more): 750 characters.
const BOX = { width: 400, height: 100 };
const FIRST_PART = 750;
let scrollHeightOf: (editor: HTMLTextAreaElement) => number;

function Editor({ text, enabled = true }: { text: string; enabled?: boolean }) {
  const editor = useRef<HTMLTextAreaElement>(null);
  const shown = useScreenfulFirst(text, editor, enabled);
  return (
    <textarea
      ref={editor}
      aria-label="editor"
      readOnly
      value={shown}
      style={{ fontSize: "16px", lineHeight: "24px", paddingBottom: "20px" }}
    />
  );
}

const editor = () => screen.getByRole<HTMLTextAreaElement>("textbox", { name: "editor" });
const longText = (length: number) =>
  "the quick brown fox ".repeat(length / 20 + 1).slice(0, length);

beforeEach(() => {
  // Ordinary text: 60 characters a line, 24 px each, padding 20 px above and below.
  scrollHeightOf = (area) => Math.ceil(area.value.length / 60) * 24 + 40;
  vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockReturnValue(BOX.width);
  vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockReturnValue(BOX.height);
  vi.spyOn(HTMLElement.prototype, "scrollHeight", "get").mockImplementation(function (
    this: HTMLElement,
  ) {
    return this instanceof HTMLTextAreaElement ? scrollHeightOf(this) : 0;
  });
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("a long new text in the read-only editor", () => {
  it("goes in first as the characters that fill the box, and whole after that frame", async () => {
    const { rerender } = render(<Editor text="" />);
    const text = longText(10240);
    rerender(<Editor text={text} />);
    expect(editor().value).toBe(text.slice(0, FIRST_PART));
    await waitFor(() => expect(editor().value).toBe(text));
    // The next text is staged again; the same text again changes nothing.
    const next = longText(20480).toUpperCase();
    rerender(<Editor text={next} />);
    expect(editor().value).toBe(next.slice(0, FIRST_PART));
    await waitFor(() => expect(editor().value).toBe(next));
  });

  it.each([
    ["it is shorter than 4096 characters", longText(4095), {}],
    ["it holds less than twice what fills the box", longText(1500), {}],
    ["its words run on sideways", longText(10240), { enabled: false }],
  ])("goes in whole at once when %s", (_, text, options) => {
    const { rerender } = render(<Editor text="" />);
    rerender(<Editor text={text} {...options} />);
    expect(editor().value).toBe(text);
  });

  it("goes in whole before any frame when its first part does not fill the box", () => {
    // Characters without width (combining marks): the first part's lines end above the box's
    // bottom, so more of the text would show.
    scrollHeightOf = () => BOX.height + 20;
    const { rerender } = render(<Editor text="" />);
    const text = longText(10240);
    rerender(<Editor text={text} />);
    expect(editor().value).toBe(text);
  });

  it("goes in whole at once when the person scrolled the editor, which keeps its place", () => {
    const { rerender } = render(<Editor text={longText(8000)} />);
    editor().scrollTop = 240;
    const text = longText(10240).toUpperCase();
    rerender(<Editor text={text} />);
    expect(editor().value).toBe(text);
  });

  it("goes in whole without a frame (a hidden view draws none) after 100 ms", async () => {
    // A hidden view runs no frame callbacks; only the timer brings the rest of the text.
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame"] });
    try {
      vi.spyOn(window, "requestAnimationFrame").mockImplementation(() => 1);
      const { rerender } = render(<Editor text="" />);
      const text = longText(10240);
      rerender(<Editor text={text} />);
      expect(editor().value).toBe(text.slice(0, FIRST_PART));
      await act(() => vi.advanceTimersByTimeAsync(99));
      expect(editor().value).toBe(text.slice(0, FIRST_PART));
      await act(() => vi.advanceTimersByTimeAsync(1));
      expect(editor().value).toBe(text);
    } finally {
      vi.useRealTimers();
    }
  });

  it("never ends its first part inside a surrogate pair", () => {
    const { rerender } = render(<Editor text="" />);
    const text = "a".repeat(FIRST_PART - 1) + "😀".repeat(5000);
    rerender(<Editor text={text} />);
    expect(editor().value).toBe("a".repeat(FIRST_PART - 1));
  });
});
