// @vitest-environment jsdom
import { StrictMode } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { GlyphPalette } from "./GlyphPalette";

const writeText = vi.fn<(text: string) => Promise<void>>();
const showToast = vi.fn<(message: string) => void>();

beforeEach(() => {
  writeText.mockReset().mockResolvedValue(undefined);
  showToast.mockReset();
  Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
});
afterEach(cleanup);

function mount() {
  return render(
    <StrictMode>
      <GlyphPalette showToast={showToast} />
    </StrictMode>,
  );
}

// fireEvent answers false when a listener suppressed the key's default action.
const press = (init: KeyboardEventInit, target: Element | Window = window) =>
  !fireEvent.keyDown(target, init);
const toggle = (target?: Element | Window) =>
  press({ key: "E", ctrlKey: true, shiftKey: true }, target);
const searchField = () => screen.queryByPlaceholderText<HTMLInputElement>("Search glyphs...");
const glyphButtons = () => [...document.querySelectorAll(".glyph-btn")].map((b) => b.textContent);
const activeTab = () => document.querySelector(".glyph-tabs .active")?.textContent;

describe("GlyphPalette", () => {
  it("shows nothing until Ctrl+Shift+E opens it with the search field focused", () => {
    const { container } = mount();
    expect(container.innerHTML).toBe("");
    expect(toggle()).toBe(true);
    expect(document.activeElement).toBe(searchField());
    expect(activeTab()).toBe("Emojis");
    expect(glyphButtons()).toHaveLength(35);
    expect(document.querySelector(".glyph-btn")?.getAttribute("title")).toBe(
      "deploy, rocket, launch, fast, ship",
    );
    expect(document.querySelector(".glyph-footer")?.textContent).toBe("Press Esc to close");
  });

  it.each<[string, KeyboardEventInit]>([
    ["Ctrl+Shift+e", { key: "e", ctrlKey: true, shiftKey: true }],
    ["Meta+Shift+E", { key: "E", metaKey: true, shiftKey: true }],
    ["Ctrl+Alt+Shift+E", { key: "E", ctrlKey: true, altKey: true, shiftKey: true }],
  ])("toggles on %s", (_name, init) => {
    mount();
    expect(press(init)).toBe(true);
    expect(searchField()).not.toBeNull();
    expect(press(init)).toBe(true);
    expect(searchField()).toBeNull();
  });

  it.each<[string, KeyboardEventInit]>([
    ["Ctrl+E", { key: "e", ctrlKey: true }],
    ["Shift+E", { key: "E", shiftKey: true }],
    ["Ctrl+Shift+R", { key: "R", ctrlKey: true, shiftKey: true }],
  ])("leaves %s alone", (_name, init) => {
    mount();
    expect(press(init)).toBe(false);
    expect(searchField()).toBeNull();
  });

  it("closes on the toggle typed in its own search field, and toggles on every repeat", () => {
    mount();
    toggle();
    fireEvent.change(searchField()!, { target: { value: "rock" } });
    expect(toggle(searchField()!)).toBe(true);
    expect(searchField()).toBeNull();
    press({ key: "E", ctrlKey: true, shiftKey: true, repeat: true });
    expect(searchField()).not.toBeNull();
    press({ key: "E", ctrlKey: true, shiftKey: true, repeat: true });
    expect(searchField()).toBeNull();
  });

  it("closes on Escape and lets Escape go on; Escape while closed does nothing", () => {
    const later = vi.fn();
    mount();
    window.addEventListener("keydown", later);
    try {
      expect(press({ key: "Escape" })).toBe(false);
      expect(searchField()).toBeNull();
      toggle();
      expect(press({ key: "Escape" }, searchField()!)).toBe(false);
      expect(searchField()).toBeNull();
      expect(later.mock.calls.filter(([e]) => (e as KeyboardEvent).key === "Escape")).toHaveLength(
        2,
      );
    } finally {
      window.removeEventListener("keydown", later);
    }
  });

  it("keeps the tab and clears the query across a close, filtering by tab and query", () => {
    mount();
    toggle();
    fireEvent.change(searchField()!, { target: { value: "star" } });
    expect(screen.getByText("No glyphs found").className).toBe("glyph-empty");
    fireEvent.click(screen.getByRole("button", { name: "Kaomojis" }));
    expect(searchField()?.value).toBe("star");
    expect(glyphButtons()).toHaveLength(6);
    expect(document.querySelector(".glyph-grid")?.className).toBe("glyph-grid kaomojis");
    fireEvent.click(screen.getByRole("button", { name: "Symbols" }));
    expect(glyphButtons()).toEqual(["★", "☆"]);
    expect(document.querySelector(".glyph-grid")?.className).toBe("glyph-grid");

    press({ key: "Escape" });
    toggle();
    expect(searchField()?.value).toBe("");
    expect(document.activeElement).toBe(searchField());
    expect(activeTab()).toBe("Symbols");
    expect(glyphButtons()).toHaveLength(44);

    fireEvent.change(searchField()!, { target: { value: "euro" } });
    toggle();
    toggle();
    expect(searchField()?.value).toBe("");
  });

  it("copies 🛠️ with its variation selector, raises the toast and closes", async () => {
    mount();
    toggle();
    fireEvent.change(searchField()!, { target: { value: "wrench" } });
    fireEvent.click(screen.getByRole("button", { name: "🛠\uFE0F" }));
    await waitFor(() => expect(searchField()).toBeNull());
    expect(writeText).toHaveBeenCalledTimes(1);
    expect([...writeText.mock.calls[0][0]].map((c) => c.codePointAt(0))).toEqual([0x1f6e0, 0xfe0f]);
    expect(showToast.mock.calls).toEqual([["Copied \u{1F6E0}\uFE0F"]]);
    toggle();
    expect(searchField()?.value).toBe("");
  });

  it("stays open with its query and tab when the clipboard refuses the write", async () => {
    writeText.mockRejectedValue(new DOMException("denied", "NotAllowedError"));
    mount();
    toggle();
    fireEvent.click(screen.getByRole("button", { name: "Kaomojis" }));
    fireEvent.change(searchField()!, { target: { value: "shrug" } });
    fireEvent.click(screen.getByRole("button", { name: "¯\\_(ツ)_/¯" }));
    await waitFor(() => expect(showToast).toHaveBeenCalledWith("Failed to copy glyph"));
    expect(showToast).toHaveBeenCalledTimes(1);
    expect(searchField()?.value).toBe("shrug");
    expect(activeTab()).toBe("Kaomojis");
  });

  it("answers a missing clipboard like a refused one", async () => {
    Object.defineProperty(navigator, "clipboard", { value: undefined, configurable: true });
    mount();
    toggle();
    fireEvent.click(screen.getByRole("button", { name: "🚀" }));
    await waitFor(() => expect(showToast).toHaveBeenCalledWith("Failed to copy glyph"));
    expect(searchField()).not.toBeNull();
  });

  it("stops listening once unmounted, and a new mount starts closed on Emojis", () => {
    const first = mount();
    toggle();
    fireEvent.click(screen.getByRole("button", { name: "Symbols" }));
    first.unmount();
    expect(toggle()).toBe(false);
    mount();
    expect(searchField()).toBeNull();
    toggle();
    expect(activeTab()).toBe("Emojis");
  });
});
