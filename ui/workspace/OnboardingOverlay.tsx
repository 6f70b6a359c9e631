import type { CSSProperties } from "react";
import { useBlurBehind } from "../blurBehind";
import { onboardingSlides, type Segment } from "./onboardingSlides";
import "./onboarding.css";

interface OnboardingOverlayProps {
  onboardingStep: number;
  setOnboardingStep: (step: number) => void;
  shortcutLabel: string;
  finishOnboarding: () => void;
}

const guideBox: CSSProperties = {
  textAlign: "left",
  background: "rgba(255,255,255,0.05)",
  padding: 16,
  borderRadius: 12,
  marginTop: 12,
  fontSize: "0.9rem",
  border: "1px solid rgba(255,255,255,0.1)",
};

function segments(parts: Segment[]) {
  return parts.map((part, index) => {
    if (typeof part === "string") return part;
    if ("bold" in part) return <strong key={index}>{part.bold}</strong>;
    return <kbd key={index}>{part.key}</kbd>;
  });
}

// Four steps and one way out: no Back, no Skip, no keys, no click outside the card.
export default function OnboardingOverlay({
  onboardingStep,
  setOnboardingStep,
  shortcutLabel,
  finishOnboarding,
}: OnboardingOverlayProps) {
  useBlurBehind("behind-onboarding", true);
  const slides = onboardingSlides(shortcutLabel);
  const slide = slides[onboardingStep] ?? slides[0];
  const last = onboardingStep >= slides.length - 1;
  const { picture, guide } = slide;

  return (
    <div className="onboarding-overlay">
      <div
        className={guide ? "onboarding-modal onboarding-modal-guide" : "onboarding-modal"}
        role="dialog"
        aria-label="Welcome to VornText"
      >
        <div key={onboardingStep} className="onboarding-slide fade-in-slide">
          {picture.kind === "image" ? (
            <img
              className="onboarding-image"
              src={picture.src}
              alt={picture.alt}
              style={picture.maxHeight ? { maxHeight: picture.maxHeight } : undefined}
            />
          ) : (
            <div className="onboarding-icon" style={{ fontSize: "3rem", marginBottom: 16 }}>
              {picture.glyph}
            </div>
          )}
          <h2 style={guide ? { marginBottom: 8 } : undefined}>{slide.heading}</h2>
          {slide.text && <p>{segments(slide.text)}</p>}
          {guide && (
            <div style={guideBox}>
              {guide.map((paragraph, index) => (
                <p key={index} style={{ marginBottom: index < guide.length - 1 ? 12 : 0 }}>
                  {segments(paragraph)}
                </p>
              ))}
            </div>
          )}
        </div>
        <div className="onboarding-controls">
          <div className="onboarding-dots">
            {slides.map((_, index) => (
              <span key={index} className={index === onboardingStep ? "dot active" : "dot"} />
            ))}
          </div>
          <div className="onboarding-actions">
            {last ? (
              <button
                type="button"
                className="styled-button premium-btn"
                onClick={finishOnboarding}
              >
                Get Started 🚀
              </button>
            ) : (
              <button
                type="button"
                className="styled-button"
                onClick={() => setOnboardingStep(onboardingStep + 1)}
              >
                Next
              </button>
            )}
          </div>
        </div>
      </div>
    </div>
  );
}
