/** One choice pill: a rephrase style or a translation target language. */
export interface ModifierOption {
  /** What `activeModifier` holds: a style id, or a FLORES-200 language code. */
  id: string;
  name: string;
  emoji: string;
}

/** The style that `activeModifier` holds when the page starts. */
export const initialModifier = "improve";

export const rephraseStyles: readonly ModifierOption[] = [
  { id: "improve", name: "Improve", emoji: "\u2728" },
  { id: "professional", name: "Professional", emoji: "\u{1F454}" },
  { id: "email", name: "Email Format", emoji: "\u{1F4E7}" },
  { id: "concise", name: "Concise", emoji: "\u{1F3AF}" },
  { id: "friendly", name: "Friendly", emoji: "\u{1F60A}" },
  { id: "casual", name: "Casual", emoji: "\u{1F389}" },
  { id: "academic", name: "Academic", emoji: "\u{1F4DA}" },
  { id: "witty", name: "Witty", emoji: "\u{1F923}" },
  { id: "persuasive", name: "Persuasive", emoji: "\u{1F680}" },
  { id: "summarize", name: "Summarize", emoji: "\u2702\uFE0F" },
  { id: "reply", name: "Reply", emoji: "\u{1F4AC}" },
  { id: "expand", name: "Expand", emoji: "\u{1F4C8}" },
  { id: "shorten", name: "Shorten", emoji: "\u{1F4C9}" },
  { id: "bulletify", name: "Bullets", emoji: "\u{1F4CB}" },
];

// Flags are pairs of regional indicator letters.
export const translateLanguages: readonly ModifierOption[] = [
  { id: "spa_Latn", name: "Spanish", emoji: "\u{1F1EA}\u{1F1F8}" },
  { id: "fra_Latn", name: "French", emoji: "\u{1F1EB}\u{1F1F7}" },
  { id: "deu_Latn", name: "German", emoji: "\u{1F1E9}\u{1F1EA}" },
  { id: "ita_Latn", name: "Italian", emoji: "\u{1F1EE}\u{1F1F9}" },
  { id: "zho_Hans", name: "Chinese", emoji: "\u{1F1E8}\u{1F1F3}" },
  { id: "jpn_Jpan", name: "Japanese", emoji: "\u{1F1EF}\u{1F1F5}" },
  { id: "hin_Deva", name: "Hindi", emoji: "\u{1F1EE}\u{1F1F3}" },
  { id: "por_Latn", name: "Portuguese", emoji: "\u{1F1F5}\u{1F1F9}" },
];
