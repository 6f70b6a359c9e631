// The largest text the workspace takes in. Both editors are laid out by the web view as a whole,
// and that layout grows faster than the text: past about half a megabyte the window stops
// answering for seconds on a busy machine (ten megabytes took minutes), and far larger texts
// can exhaust the memory of the web view. A larger text is refused where it enters, with a toast.
export const MAX_TEXT_LENGTH = 512 * 1024;

export const textTooLargeMessage = "Text too large: VornText works on texts up to 512 KB.";

/** Whether a text of `length` UTF-16 code units (or a file of `length` bytes) may enter. */
export function fitsWorkspace(length: number): boolean {
  return length <= MAX_TEXT_LENGTH;
}

// The web view finds no font for a NUL and searches the system's fonts again for every one of
// them, in both editors: a binary file of a few dozen kilobytes froze the window for seconds.
// A NUL is never text: it is shown as the replacement character, like other bytes that are not.
export function withoutNuls(text: string): string {
  return text.includes("\0") ? text.replaceAll("\0", "\uFFFD") : text;
}
