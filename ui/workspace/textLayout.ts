// An editor wraps a word wider than its line by breaking it inside. For a word of letters with
// combining marks, or of another script that needs shaping, the web view finds each such break
// by measuring the shaped word anew: 277,560 characters of letters with eight marks each in one
// word (half a megabyte) kept the page busy 28-50 s, a quarter of it 15 s, against under 3 s for
// the same letters and marks in words of twelve. Without breaks inside words the same text
// takes under a second, and a text of ordinary words wraps exactly as before.
//
// So an editor whose text holds a word this long does not break words: such a word runs on to
// the right and the editor scrolls sideways. Nothing a person writes has words this long; pasted
// data (a minified file, a long URL list without spaces) may, and reads as well unwrapped.
export const LONGEST_WRAPPED_WORD = 1000;

const longWord = new RegExp(`\\S{${LONGEST_WRAPPED_WORD + 1}}`, "u");

/** Whether `text` holds a word (a run without white space) too long to be broken inside. */
export function hasUnwrappableWord(text: string): boolean {
  return text.length > LONGEST_WRAPPED_WORD && longWord.test(text);
}
