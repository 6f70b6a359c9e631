// A switch of the preferences: a check box drawn as a slider.
interface SwitchProps {
  label: string;
  checked: boolean;
  onChange: (on: boolean) => void;
}

export default function PreferenceSwitch({ label, checked, onChange }: SwitchProps) {
  return (
    <label className="toggle-switch premium">
      <input
        type="checkbox"
        aria-label={label}
        checked={checked}
        onChange={(event) => onChange(event.target.checked)}
      />
      <span className="toggle-slider" />
    </label>
  );
}
