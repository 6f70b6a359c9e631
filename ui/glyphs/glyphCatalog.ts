// The glyphs the palette offers, in the order it shows them and lists search results.
// Invisible code points (the emoji variation selector, combining marks) are written as
// escapes so that what is copied can be read from the source.

export type GlyphCategory = "Emojis" | "Kaomojis" | "Symbols";

export interface GlyphEntry {
  /** The glyph exactly as shown and copied. */
  readonly char: string;
  /** Search words; joined by ", " they are the glyph's tooltip. */
  readonly tags: readonly string[];
  readonly category: GlyphCategory;
}

/** Tab order; the first is the tab the palette opens on. */
export const glyphCategories: readonly GlyphCategory[] = Object.freeze([
  "Emojis",
  "Kaomojis",
  "Symbols",
]);

type Row = readonly [char: string, tags: readonly string[]];

const emojis: readonly Row[] = [
  ["🚀", ["deploy", "rocket", "launch", "fast", "ship"]],
  ["🐛", ["bug", "error", "fix", "insect", "issue"]],
  ["🔥", ["fire", "hot", "trending", "lit", "burn"]],
  ["✨", ["sparkles", "clean", "magic", "feature", "new"]],
  ["💻", ["laptop", "computer", "code", "dev", "tech"]],
  ["🎉", ["party", "tada", "celebrate", "success", "yay"]],
  ["🚨", ["siren", "alert", "warning", "critical", "incident"]],
  ["💡", ["idea", "lightbulb", "tip", "hint", "solution"]],
  ["🛠\uFE0F", ["tools", "build", "config", "settings", "wrench"]],
  ["📦", ["package", "box", "module", "release", "ship"]],
  ["✅", ["check", "done", "success", "pass", "ok"]],
  ["❌", ["cross", "fail", "error", "wrong", "no"]],
  ["🚧", ["construction", "wip", "progress", "build"]],
  ["🗑\uFE0F", ["trash", "delete", "remove", "garbage", "clear"]],
  ["🔒", ["lock", "secure", "private", "auth", "crypto"]],
  ["🔑", ["key", "password", "token", "auth", "access"]],
  ["🌐", ["web", "globe", "internet", "network", "domain"]],
  ["⚡", ["zap", "fast", "lightning", "speed", "quick"]],
  ["🧠", ["brain", "ai", "smart", "machine learning", "think"]],
  ["🤖", ["robot", "bot", "ai", "automaton", "script"]],
  ["📈", ["chart", "up", "increase", "metrics", "grow"]],
  ["📉", ["chart", "down", "decrease", "metrics", "drop"]],
  ["🎨", ["art", "design", "color", "palette", "ui"]],
  ["📝", ["memo", "note", "document", "write", "docs"]],
  ["📌", ["pushpin", "pin", "save", "bookmark", "sticky"]],
  ["🔗", ["link", "url", "chain", "connect", "hyperlink"]],
  ["🤯", ["mind blown", "wow", "shock", "crazy"]],
  ["👀", ["eyes", "look", "watch", "observe", "see"]],
  ["🙌", ["praise", "hands", "celebrate", "cheer"]],
  ["🤝", ["handshake", "deal", "agree", "partner"]],
  ["🧪", ["test", "flask", "experiment", "science", "lab"]],
  ["🩺", ["health", "stethoscope", "check", "doctor"]],
  ["🐳", ["whale", "docker", "container"]],
  ["🐧", ["penguin", "linux", "tux", "os"]],
  ["🍎", ["apple", "mac", "ios", "fruit"]],
];

const kaomojis: readonly Row[] = [
  ["(╯°□°)╯︵ ┻━┻", ["table flip", "angry", "rage", "flip"]],
  ["¯\\_(ツ)_/¯", ["shrug", "idk", "dunno", "whatever"]],
  ["ʕ•ᴥ•ʔ", ["bear", "cute", "animal"]],
  ["(ง'\u0300-'\u0301)ง", ["fight", "punch", "angry"]],
  ["ಠ_ಠ", ["disapproval", "look", "stare", "serious"]],
  ["( \u0361° \u035Cʖ \u0361°)", ["lenny", "face", "creepy", "smirk"]],
  ["┬─┬ノ( º _ ºノ)", ["table put back", "calm", "fix", "chill"]],
  ["(づ￣ ³￣)づ", ["hug", "love", "kiss", "affection"]],
  ["(ﾉ◕ヮ◕)ﾉ*:･ﾟ✧", ["magic", "sparkles", "happy", "yay"]],
  ["༼ つ ◕_◕ ༽つ", ["give", "energy", "blob", "summon"]],
  ["(⌐■_■)", ["cool", "deal with it", "glasses", "swag"]],
  ["(•_•)", ["stare", "neutral", "face"]],
  ["ᕙ(⇀‸↼‶)ᕗ", ["flex", "strong", "muscle", "workout"]],
  ["＼(＾O＾)／", ["cheer", "happy", "yay", "hands up"]],
  ["(*^ω^*)", ["happy", "smile", "cat", "cute"]],
  ["(T_T)", ["cry", "sad", "tears", "upset"]],
  ["(;-;)", ["cry", "sad", "tears"]],
  ["(=^･ω･^=)", ["cat", "meow", "kitty", "animal"]],
  ["☆*:.｡.o(≧▽≦)o.｡.:*☆", ["star", "excited", "happy", "sparkle"]],
  ["(>_<)", ["ouch", "pain", "frustrated", "squint"]],
  ["(-_-)", ["bored", "sleepy", "annoyed", "meh"]],
  ["(O_O)", ["shocked", "surprised", "wow", "stare"]],
  ["(^_~)", ["wink", "flirt", "playful"]],
  ["(/_-)", ["facepalm", "sigh", "embarrassed"]],
  ["(¬_¬)", ["side eye", "suspicious", "doubt", "look"]],
  ["(o_O)", ["confused", "huh", "what", "weird"]],
  ["(*_*)", ["dazzled", "starry", "amaze"]],
  ["(=_=)", ["tired", "sleepy", "exhausted"]],
  ["(^_-)≡☆", ["wink", "star", "sparkle"]],
  ["d(>_・ )", ["thumbs up", "good", "nice", "ok"]],
];

const symbols: readonly Row[] = [
  ["⌘", ["command", "cmd", "mac", "keyboard"]],
  ["⌥", ["option", "alt", "mac", "keyboard"]],
  ["⎋", ["escape", "esc", "mac", "keyboard"]],
  ["⇧", ["shift", "mac", "keyboard"]],
  ["⌃", ["control", "ctrl", "mac", "keyboard"]],
  ["↵", ["enter", "return", "mac", "keyboard"]],
  ["⌫", ["backspace", "delete", "mac"]],
  ["⇥", ["tab", "indent", "mac"]],
  ["→", ["arrow", "right", "next"]],
  ["←", ["arrow", "left", "back"]],
  ["↑", ["arrow", "up", "top"]],
  ["↓", ["arrow", "down", "bottom"]],
  ["©", ["copyright", "legal"]],
  ["™", ["trademark", "legal"]],
  ["✓", ["check", "tick", "done"]],
  ["✗", ["cross", "cancel", "wrong"]],
  ["∞", ["infinity", "math", "loop"]],
  ["≠", ["not equal", "math", "diff"]],
  ["≈", ["approximate", "math"]],
  ["≤", ["less than or equal", "math"]],
  ["≥", ["greater than or equal", "math"]],
  ["∑", ["sum", "sigma", "math"]],
  ["∆", ["delta", "change", "math"]],
  ["π", ["pi", "math"]],
  ["Ω", ["omega", "ohm"]],
  ["µ", ["micro", "math", "measurement"]],
  ["√", ["root", "math", "square"]],
  ["∫", ["integral", "math", "calculus"]],
  ["§", ["section", "legal", "document"]],
  ["¶", ["paragraph", "pilcrow", "document"]],
  ["†", ["dagger", "footnote"]],
  ["‡", ["double dagger", "footnote"]],
  ["•", ["bullet", "point", "list"]],
  ["◦", ["circle", "bullet", "hollow"]],
  ["€", ["euro", "currency", "money"]],
  ["£", ["pound", "currency", "money"]],
  ["¥", ["yen", "currency", "money"]],
  ["¢", ["cent", "currency", "money"]],
  ["℃", ["celsius", "temperature", "weather"]],
  ["℉", ["fahrenheit", "temperature", "weather"]],
  ["★", ["star", "solid", "favorite"]],
  ["☆", ["star", "outline", "favorite"]],
  ["♡", ["heart", "outline", "love"]],
  ["♥", ["heart", "solid", "love"]],
];

function entriesOf(category: GlyphCategory, rows: readonly Row[]): GlyphEntry[] {
  return rows.map(([char, tags]) =>
    Object.freeze({ char, tags: Object.freeze([...tags]), category }),
  );
}

export const glyphCatalog: readonly GlyphEntry[] = Object.freeze([
  ...entriesOf("Emojis", emojis),
  ...entriesOf("Kaomojis", kaomojis),
  ...entriesOf("Symbols", symbols),
]);
