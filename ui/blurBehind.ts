import { useEffect } from "react";

/**
 * Marks the document while an overlay covers the main view (`behind-onboarding`,
 * `behind-palette`), so that a renderer without backdrop blurs can blur the still view beneath
 * the overlay as a filter of its own (renderer.css).
 */
export function useBlurBehind(name: "behind-onboarding" | "behind-palette", active: boolean): void {
  useEffect(() => {
    if (!active) return;
    const root = document.documentElement;
    root.classList.add(name);
    return () => root.classList.remove(name);
  }, [name, active]);
}
