// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import catalogue from "../../tests/fixtures/tools.json";
import ToolPicker from "./ToolPicker";
import { toolGroups } from "./toolGroups";

afterEach(cleanup);

function renderPicker(value: string, isCloudMode: boolean) {
  const onChange = vi.fn();
  function Host() {
    const [tool, setTool] = useState(value);
    return (
      <ToolPicker
        value={tool}
        isCloudMode={isCloudMode}
        onChange={(id) => {
          onChange(id);
          setTool(id);
        }}
      />
    );
  }
  const view = render(<Host />);
  const selected = () => view.container.querySelector(".custom-dropdown-selected") as HTMLElement;
  const open = () => fireEvent.click(selected());
  const menu = () => document.querySelector(".custom-dropdown-menu") as HTMLElement | null;
  return { onChange, selected, open, menu };
}

describe("ToolPicker", () => {
  it("lists one group of thirteen local tools while Cloud Mode is off", () => {
    const picker = renderPicker("title", false);
    picker.open();
    const labels = [...document.querySelectorAll(".dropdown-group-label")].map(
      (l) => l.textContent,
    );
    expect(labels).toEqual(["\u{1F512} Local Tools"]);
    expect(screen.getAllByRole("option")).toHaveLength(13);
  });

  it("lists the cloud group first and sixteen tools while Cloud Mode is on", () => {
    const picker = renderPicker("title", true);
    picker.open();
    const labels = [...document.querySelectorAll(".dropdown-group-label")].map(
      (l) => l.textContent,
    );
    expect(labels).toEqual(["\u2601\uFE0F Cloud AI Tools", "\u{1F512} Local Tools"]);
    const options = screen.getAllByRole("option");
    expect(options).toHaveLength(16);
    expect(options[0]?.textContent).toBe("\u{1F916}AI Rephraser");
  });

  it("marks the active tool with the check and shows it in the selected box", () => {
    const picker = renderPicker("snake", false);
    expect(picker.selected().textContent).toBe("\u{1F40D} snake_case");
    picker.open();
    const active = document.querySelectorAll(".dropdown-item.active");
    expect(active).toHaveLength(1);
    expect(active[0]?.textContent).toBe("\u{1F40D}snake_case");
    expect(active[0]?.querySelector(".check-icon")).not.toBeNull();
    expect(document.querySelectorAll(".check-icon")).toHaveLength(1);
  });

  it("shows Title Case for an id outside the catalogue", () => {
    const picker = renderPicker("no_such_tool", false);
    expect(picker.selected().textContent).toBe("Aa Title Case");
  });

  it("turns the chevron while open", () => {
    const picker = renderPicker("title", false);
    const chevron = () => picker.selected().querySelector(".dropdown-chevron");
    expect(chevron()?.classList.contains("open")).toBe(false);
    picker.open();
    expect(chevron()?.classList.contains("open")).toBe(true);
  });

  it("chooses an option and closes", () => {
    const picker = renderPicker("title", false);
    picker.open();
    fireEvent.click(screen.getByRole("option", { name: /Sort List/ }));
    expect(picker.onChange).toHaveBeenCalledWith("sort");
    expect(picker.menu()).toBeNull();
    expect(document.querySelector(".dropdown-overlay")).toBeNull();
    expect(picker.selected().textContent).toBe("\u{1F524} Sort List");
  });

  it.each([
    ["the click-catcher", () => document.querySelector(".dropdown-overlay") as HTMLElement],
    ["a group heading", () => document.querySelector(".dropdown-group-label") as HTMLElement],
    ["the menu's margin", () => document.querySelector(".custom-dropdown-menu") as HTMLElement],
    ["the selected box", () => document.querySelector(".custom-dropdown-selected") as HTMLElement],
  ])("closes without a choice on a click on %s", (_where, target) => {
    const picker = renderPicker("title", true);
    picker.open();
    expect(picker.menu()).not.toBeNull();
    fireEvent.click(target());
    expect(picker.menu()).toBeNull();
    expect(picker.onChange).not.toHaveBeenCalled();
    expect(picker.selected().textContent).toBe("Aa Title Case");
  });

  it("draws the click-catcher and the menu into the body, over the whole window", () => {
    const picker = renderPicker("title", false);
    picker.open();
    const overlay = document.querySelector(".dropdown-overlay");
    expect(overlay?.parentElement).toBe(document.body);
    expect(within(picker.menu() as HTMLElement).getAllByRole("option")).toHaveLength(13);
  });

  it("does not react to keys", () => {
    const picker = renderPicker("title", false);
    fireEvent.keyDown(picker.selected(), { key: "Enter" });
    fireEvent.keyDown(picker.selected(), { key: "ArrowDown" });
    expect(picker.menu()).toBeNull();
  });
});

// Every tool of the catalogue, as the fixture written from the catalogue's table lists it.
const catalogueRows = catalogue.toolGroups.flatMap((group, groupIndex) =>
  group.options.map((option, index) => ({
    groupIndex,
    index,
    group: group.group,
    isCloud: group.isCloud,
    option,
  })),
);

describe("the tool catalogue", () => {
  it.each(catalogueRows)(
    "$option.id: $group, $option.icon $option.label",
    ({ groupIndex, index, group, isCloud, option }) => {
      expect(toolGroups.map((g) => g.options.length)).toEqual(
        catalogue.toolGroups.map((g) => g.options.length),
      );
      expect(toolGroups[groupIndex]?.group).toBe(group);
      expect(toolGroups[groupIndex]?.isCloud).toBe(isCloud);
      expect(toolGroups[groupIndex]?.options[index]).toEqual(option);

      // What the picker shows, and what choosing the option selects.
      const withCloud = renderPicker("no_such_tool", true);
      withCloud.open();
      const section = [...document.querySelectorAll(".dropdown-group")].find(
        (candidate) => candidate.querySelector(".dropdown-group-label")?.textContent === group,
      ) as HTMLElement;
      const item = within(section).getAllByRole("option")[index] as HTMLElement;
      expect(item.querySelector(".dropdown-item-icon")?.textContent).toBe(option.icon);
      expect(item.textContent).toBe(`${option.icon}${option.label}`);
      fireEvent.click(item);
      expect(withCloud.onChange.mock.calls).toEqual([[option.id]]);
      expect(withCloud.selected().textContent).toBe(`${option.icon} ${option.label}`);
      cleanup();

      const withoutCloud = renderPicker("title", false);
      withoutCloud.open();
      const labels = screen.getAllByRole("option").map((o) => o.textContent);
      expect(labels.includes(`${option.icon}${option.label}`)).toBe(!isCloud);
    },
  );
});
