// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import pillTables from "../../tests/fixtures/modifiers.json";
import ModifierPills from "./ModifierPills";
import { initialModifier, rephraseStyles, translateLanguages } from "./modifiers";

afterEach(cleanup);

function Controls({ tool, onChange }: { tool: string; onChange: (modifier: string) => void }) {
  const [activeModifier, setActiveModifier] = useState(initialModifier);
  return (
    <ModifierPills
      activeTool={tool}
      activeModifier={activeModifier}
      setActiveModifier={(modifier) => {
        onChange(modifier);
        setActiveModifier(modifier);
      }}
    />
  );
}

const pills = () => [...document.querySelectorAll("button.modifier-pill")];
const lit = () => pills().filter((pill) => pill.classList.contains("active"));

describe("style and language pills", () => {
  it("offers the fourteen styles in order with Improve lit at start", () => {
    render(<Controls tool="cloud_rephrase" onChange={() => undefined} />);
    expect(document.querySelector(".cloud-modifiers-container")).not.toBeNull();
    expect(pills().map((pill) => pill.textContent)).toEqual([
      "\u2728 Improve",
      "\u{1F454} Professional",
      "\u{1F4E7} Email Format",
      "\u{1F3AF} Concise",
      "\u{1F60A} Friendly",
      "\u{1F389} Casual",
      "\u{1F4DA} Academic",
      "\u{1F923} Witty",
      "\u{1F680} Persuasive",
      "\u2702\uFE0F Summarize",
      "\u{1F4AC} Reply",
      "\u{1F4C8} Expand",
      "\u{1F4C9} Shorten",
      "\u{1F4CB} Bullets",
    ]);
    expect(lit().map((pill) => pill.textContent)).toEqual(["\u2728 Improve"]);
    expect(pills()[0].firstElementChild?.outerHTML).toBe("<span>\u2728</span>");
  });

  it("offers the eight languages, none lit while a style is chosen", () => {
    render(<Controls tool="cloud_translate" onChange={() => undefined} />);
    expect(pills().map((pill) => pill.textContent)).toEqual([
      "\u{1F1EA}\u{1F1F8} Spanish",
      "\u{1F1EB}\u{1F1F7} French",
      "\u{1F1E9}\u{1F1EA} German",
      "\u{1F1EE}\u{1F1F9} Italian",
      "\u{1F1E8}\u{1F1F3} Chinese",
      "\u{1F1EF}\u{1F1F5} Japanese",
      "\u{1F1EE}\u{1F1F3} Hindi",
      "\u{1F1F5}\u{1F1F9} Portuguese",
    ]);
    expect(lit()).toHaveLength(0);
  });

  it.each(["cloud_detect", "title", "csv2md", "cloud_other"])("%s shows no row", (tool) => {
    const { container } = render(<Controls tool={tool} onChange={() => undefined} />);
    expect(container.innerHTML).toBe("");
  });

  it("a click lights the pill; clicking the lit pill again changes nothing", () => {
    const onChange = vi.fn();
    render(<Controls tool="cloud_translate" onChange={onChange} />);
    fireEvent.click(screen.getByRole("button", { name: /Japanese/ }));
    expect(onChange.mock.calls).toEqual([["jpn_Jpan"]]);
    expect(lit().map((pill) => pill.textContent)).toEqual(["\u{1F1EF}\u{1F1F5} Japanese"]);
    fireEvent.click(screen.getByRole("button", { name: /Japanese/ }));
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it("one choice serves both rows", () => {
    const onChange = vi.fn();
    const { rerender } = render(<Controls tool="cloud_translate" onChange={onChange} />);
    fireEvent.click(screen.getByRole("button", { name: /French/ }));
    rerender(<Controls tool="cloud_rephrase" onChange={onChange} />);
    expect(lit()).toHaveLength(0);
    rerender(<Controls tool="cloud_translate" onChange={onChange} />);
    expect(lit().map((pill) => pill.textContent)).toEqual(["\u{1F1EB}\u{1F1F7} French"]);
  });
});

const codePoints = (text: string) =>
  [...text].map((c) => `U+${(c.codePointAt(0) ?? 0).toString(16).toUpperCase().padStart(4, "0")}`);
// A flag is its two letters as regional indicator symbols.
const flagOf = (letters: string) =>
  String.fromCodePoint(...[...letters].map((c) => 0x1f1e6 + c.charCodeAt(0) - 65));

// Every pill of both rows, as the fixture written from the two tables lists them.
const pillRows = [
  ...pillTables.rephraseStyles.map((option, index) => ({
    tool: "cloud_rephrase",
    table: rephraseStyles,
    rowLength: pillTables.rephraseStyles.length,
    index,
    option: { id: option.id, name: option.name, emoji: option.emoji },
    emojiCodePoints: option.emojiCodePoints.split(" "),
  })),
  ...pillTables.translateLanguages.map((option, index) => ({
    tool: "cloud_translate",
    table: translateLanguages,
    rowLength: pillTables.translateLanguages.length,
    index,
    option: { id: option.id, name: option.name, emoji: option.emoji },
    emojiCodePoints: codePoints(flagOf(option.flag)),
  })),
];

describe("the style and language tables", () => {
  it.each(pillRows)(
    "$tool pill $index: $option.id, $option.emoji $option.name",
    ({ tool, table, rowLength, index, option, emojiCodePoints }) => {
      expect(table).toHaveLength(rowLength);
      expect(table[index]).toEqual(option);
      expect(codePoints(table[index]?.emoji ?? "")).toEqual(emojiCodePoints);

      // The pill shows the emoji and the name, and a click stores the id.
      const setActiveModifier = vi.fn();
      render(
        <ModifierPills
          activeTool={tool}
          activeModifier="none yet"
          setActiveModifier={setActiveModifier}
        />,
      );
      const pill = pills()[index] as HTMLElement;
      expect(pill.firstElementChild?.outerHTML).toBe(`<span>${option.emoji}</span>`);
      expect(pill.textContent).toBe(`${option.emoji} ${option.name}`);
      fireEvent.click(pill);
      expect(setActiveModifier.mock.calls).toEqual([[option.id]]);
    },
  );
});
