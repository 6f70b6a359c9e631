import { useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import LineIcon from "./LineIcon";
import { findToolOption, toolGroups } from "./toolGroups";

interface ToolPickerProps {
  value: string;
  onChange: (toolId: string) => void;
  isCloudMode: boolean;
}

interface MenuPlace {
  top: number;
  left: number;
  width: number;
  maxHeight: number;
}

const MENU_GAP_PX = 8;
const MENU_MAX_HEIGHT_PX = 400;

// The click-catcher and the menu are drawn into the body: inside the controls bar, which a
// filter or an effect can make the containing block of fixed elements, the catcher could not
// cover the window and the menu could not rise above the catcher. There the menu no longer scrolls
// with the main view, so it must also end inside the window: in the 800 x 600 layout the picker
// sits halfway down, and a full 400 px menu would leave its last tools below the window's edge,
// out of reach of the mouse.
function placeBelow(element: HTMLElement | null): MenuPlace {
  const box = element?.getBoundingClientRect();
  if (!box) return { top: 0, left: 0, width: 0, maxHeight: MENU_MAX_HEIGHT_PX };
  const top = box.bottom + MENU_GAP_PX;
  const room = window.innerHeight - top - MENU_GAP_PX;
  return {
    top,
    left: box.left,
    width: box.width,
    maxHeight: Math.max(0, Math.min(MENU_MAX_HEIGHT_PX, room)),
  };
}

export default function ToolPicker({ value, onChange, isCloudMode }: ToolPickerProps) {
  const [isOpen, setIsOpen] = useState(false);
  const [menuPlace, setMenuPlace] = useState<MenuPlace | null>(null);
  const pickerRef = useRef<HTMLDivElement>(null);
  const selected = findToolOption(value);

  useEffect(() => {
    if (!isOpen) return;
    const follow = () => setMenuPlace(placeBelow(pickerRef.current));
    window.addEventListener("resize", follow);
    return () => window.removeEventListener("resize", follow);
  }, [isOpen]);

  function toggle() {
    if (!isOpen) setMenuPlace(placeBelow(pickerRef.current));
    setIsOpen(!isOpen);
  }

  const menu =
    isOpen && menuPlace
      ? createPortal(
          <>
            <div
              className="dropdown-overlay"
              onClick={(event) => {
                event.stopPropagation();
                setIsOpen(false);
              }}
            />
            <div
              className="custom-dropdown-menu"
              role="listbox"
              style={{
                position: "fixed",
                top: menuPlace.top,
                left: menuPlace.left,
                width: menuPlace.width,
                maxHeight: menuPlace.maxHeight,
                boxSizing: "border-box",
              }}
            >
              {toolGroups
                .filter((group) => isCloudMode || !group.isCloud)
                .map((group) => (
                  <div className="dropdown-group" key={group.group}>
                    <div className="dropdown-group-label">{group.group}</div>
                    {group.options.map((option) => {
                      const active = option.id === value;
                      return (
                        <div
                          key={option.id}
                          className={active ? "dropdown-item active" : "dropdown-item"}
                          role="option"
                          aria-selected={active}
                          onClick={(event) => {
                            event.stopPropagation();
                            onChange(option.id);
                            setIsOpen(false);
                          }}
                        >
                          <span className="dropdown-item-icon">{option.icon}</span>
                          {option.label}
                          {active && (
                            <LineIcon
                              name="check"
                              size={16}
                              className="check-icon"
                              style={{ color: "#a855f7" }}
                            />
                          )}
                        </div>
                      );
                    })}
                  </div>
                ))}
            </div>
          </>,
          document.body,
        )
      : null;

  return (
    <div className="custom-dropdown" ref={pickerRef} onClick={toggle}>
      <div className="custom-dropdown-selected">
        <span>{selected.icon}</span> {selected.label}
        <LineIcon
          name="chevron"
          size={16}
          className={isOpen ? "dropdown-chevron open" : "dropdown-chevron"}
        />
      </div>
      {menu}
    </div>
  );
}
