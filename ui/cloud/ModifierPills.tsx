import { rephraseStyles, translateLanguages, type ModifierOption } from "./modifiers";
import "./cloud.css";

export interface ModifierPillsProps {
  activeTool: string;
  activeModifier: string;
  setActiveModifier: (modifier: string) => void;
}

function optionsFor(tool: string): readonly ModifierOption[] | null {
  if (tool === "cloud_rephrase") return rephraseStyles;
  if (tool === "cloud_translate") return translateLanguages;
  return null;
}

export default function ModifierPills({
  activeTool,
  activeModifier,
  setActiveModifier,
}: ModifierPillsProps) {
  const options = optionsFor(activeTool);
  if (options === null) return null;
  return (
    <div className="cloud-modifiers-container">
      {options.map((option) => (
        <button
          key={option.id}
          type="button"
          className={option.id === activeModifier ? "modifier-pill active" : "modifier-pill"}
          onClick={() => {
            if (option.id !== activeModifier) setActiveModifier(option.id);
          }}
        >
          <span>{option.emoji}</span> {option.name}
        </button>
      ))}
    </div>
  );
}
