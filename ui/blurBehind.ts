import { useEffect } from "react";

/**
 * Marks the document while an overlay covers the main view, so that the style sheet can blur the
 * view beneath it (`behind-onboarding`, `behind-palette`). The view stands still under an overlay:
 * blurred as a filter of its own, it is drawn once, where a backdrop blur is drawn anew with every
 * frame of the overlay (and not at all by a renderer without compositing).
 */
export function useBlurBehind(name: "behind-onboarding" | "behind-palette", active: boolean): void {
  useEffect(() => {
    if (!active) return;
    const root = document.documentElement;
    root.classList.add(name);
    return () => root.classList.remove(name);
  }, [name, active]);
}
