// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { createRef } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import WorkspaceView, { type WorkspaceViewProps } from "./WorkspaceView";

afterEach(cleanup);

function renderView(overrides: Partial<WorkspaceViewProps> = {}) {
  const props: WorkspaceViewProps = {
    inputText: "notes",
    setInputText: vi.fn(),
    refusePaste: vi.fn(),
    outputText: "",
    activeTool: "title",
    setActiveTool: vi.fn(),
    copied: false,
    cloudMode: false,
    isProcessing: false,
    shortcutLabel: "Ctrl+Shift+Space",
    loadedFileName: "notes.txt",
    setLoadedFileName: vi.fn(),
    isDragging: false,
    setIsDragging: vi.fn(),
    showOnboarding: false,
    setSettingsOpen: vi.fn(),
    copyOutput: vi.fn(),
    copyAndHide: vi.fn(),
    toggleCloudMode: vi.fn(),
    fileInputRef: createRef<HTMLInputElement>(),
    loadChosenFile: vi.fn(),
    loadDroppedFile: vi.fn(),
    saveOutputAs: vi.fn(),
    ...overrides,
  };
  render(<WorkspaceView {...props} />);
  return props;
}

const input = () => screen.getByRole("textbox", { name: "Original Text" });

describe("WorkspaceView editors", () => {
  it("shows the loaded file's name beside the input label", () => {
    renderView();
    expect(document.querySelector(".editor-label")?.textContent).toBe("Original Text (notes.txt)");
  });

  it("forgets the loaded file's name only when the input is emptied", () => {
    const props = renderView();
    fireEvent.change(input(), { target: { value: "notes, edited" } });
    expect(props.setInputText).toHaveBeenLastCalledWith("notes, edited");
    expect(props.setLoadedFileName).not.toHaveBeenCalled();
    fireEvent.change(input(), { target: { value: "" } });
    expect(props.setInputText).toHaveBeenLastCalledWith("");
    expect(props.setLoadedFileName).toHaveBeenCalledWith(null);
  });

  it("opens the hidden file chooser from Load File and hands the save to Save As", () => {
    const props = renderView({ outputText: "out" });
    const chooser = document.querySelector('input[type="file"]') as HTMLInputElement;
    const click = vi.spyOn(chooser, "click").mockImplementation(() => undefined);
    fireEvent.click(screen.getByRole("button", { name: "Load File" }));
    expect(click).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole("button", { name: "Save As" }));
    expect(props.saveOutputAs).toHaveBeenCalledTimes(1);
  });

  it("shows the summon key it is given", () => {
    renderView();
    expect(screen.getByText("Ctrl+Shift+Space").parentElement?.textContent).toBe(
      "Press Ctrl+Shift+Space to summon again",
    );
  });

  it("shows the onboarding slot only while onboarding is on", () => {
    const overlay = <div>first start</div>;
    renderView({ onboardingOverlay: overlay, showOnboarding: false });
    expect(screen.queryByText("first start")).toBeNull();
    cleanup();
    renderView({ onboardingOverlay: overlay, showOnboarding: true });
    expect(screen.getByText("first start")).toBeTruthy();
  });

  it("keeps the drop overlay while a drag moves between its own elements, and takes no pointer itself", () => {
    const props = renderView({ isDragging: true });
    const root = document.querySelector(".app-wrapper") as HTMLElement;
    // jsdom has no DragEvent; a mouse event of the same type carries the element entered next.
    const leave = (from: Element, next: Element | null) =>
      fireEvent(
        from,
        new MouseEvent("dragleave", { bubbles: true, cancelable: true, relatedTarget: next }),
      );
    // Moving from the input onto the overlay, then from the overlay onto the button: still inside.
    leave(input(), screen.getByText("Drop File to Load"));
    leave(screen.getByText("Drop File to Load"), screen.getByText("Load File"));
    expect(props.setIsDragging).not.toHaveBeenCalled();
    // Out of the window: nothing of the view comes next.
    leave(root, null);
    expect(props.setIsDragging).toHaveBeenCalledWith(false);
    const overlay = screen.getByText("Drop File to Load").parentElement as HTMLElement;
    expect(overlay.style.pointerEvents).toBe("none");
  });

  it("hands a drop to the file loader", () => {
    const props = renderView();
    fireEvent.drop(document.querySelector(".app-wrapper") as HTMLElement);
    expect(props.loadDroppedFile).toHaveBeenCalledTimes(1);
  });
});
