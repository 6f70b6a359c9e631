// The four slides of the first start, in order. Texts are built from segments so that the
// overlay can set bold words and key caps without markup in the data.
import { NO_SUMMON_KEY, noSummonKeyText } from "./background";
import welcomeImage from "./assets/onboarding_1.png";
import cloudImage from "./assets/onboarding_2.png";
import speedImage from "./assets/onboarding_3.png";

export type Segment = string | { bold: string } | { key: string };

export type SlidePicture =
  { kind: "image"; src: string; alt: string; maxHeight?: number } | { kind: "icon"; glyph: string };

export interface OnboardingSlide {
  picture: SlidePicture;
  heading: string;
  /** The slide's paragraph. */
  text?: Segment[];
  /** The paragraphs of the shortcut guide box, in its place. */
  guide?: Segment[][];
}

/** The slides for the summon key that is registered now (`shortcutLabel`). */
export function onboardingSlides(shortcutLabel: string): OnboardingSlide[] {
  const shift = shortcutLabel.includes("Shift") ? "Shift+" : "";
  return [
    {
      picture: { kind: "image", src: welcomeImage, alt: "Welcome" },
      heading: "Welcome to VornText",
      text: ["The ultimate offline-first AI text engine, right on your desktop."],
    },
    {
      picture: { kind: "icon", glyph: "🔒" },
      heading: "Local & Secure",
      text: [
        "With 20+ built-in WASM tools, VornText runs entirely offline. Clean, format, and analyze text with zero latency and absolute privacy.",
      ],
    },
    {
      picture: { kind: "image", src: cloudImage, alt: "Cloud Mode" },
      heading: "Cloud Mode Power",
      text: [
        "Connect your DoriVud API key to unlock ",
        { bold: "Llama-3.3 70B" },
        ". Instantly rephrase, expand, or summarize text right from your workflow.",
      ],
    },
    {
      picture: { kind: "image", src: speedImage, alt: "Speed", maxHeight: 120 },
      heading: "Global Shortcuts Guide",
      guide: [
        shortcutLabel === NO_SUMMON_KEY
          ? ["⚡ ", { bold: "Summon VornText:" }, ` ${noSummonKeyText}`]
          : [
              "⚡ ",
              { bold: "Summon VornText:" },
              " Press ",
              { key: shortcutLabel },
              ` (or Cmd+${shift}Space) from any window. It instantly grabs your active clipboard.`,
            ],
        [
          "✨ ",
          { bold: "Emoji Palette:" },
          " Press ",
          { key: "Ctrl+Shift+E" },
          " (or Cmd+Shift+E) globally to open the developer emoji & symbol injector.",
        ],
        [
          "🔒 ",
          { bold: "Secure Local Execution:" },
          " All WASM formatting tools execute locally on your machine with absolute zero latency and complete privacy.",
        ],
      ],
    },
  ];
}
