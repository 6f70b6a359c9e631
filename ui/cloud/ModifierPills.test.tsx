// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import ModifierPills from "./ModifierPills";
import { initialModifier } from "./modifiers";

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
