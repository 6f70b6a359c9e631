// The largest text the workspace takes in. The web view lays out both editors' texts as a whole,
// and the window answers nothing meanwhile: on a busy machine about 3 s for half a megabyte,
// 6 to 11 s for one megabyte, minutes for ten; far larger texts exhaust the web view's memory.
// A larger text is refused where it enters the input, with a toast.
export const MAX_TEXT_LENGTH = 512 * 1024;

export const textTooLargeMessage = "Text too large: VornText works on texts up to 512 KB.";

/** Whether a text of `length` UTF-16 code units (or a file of `length` bytes) may enter. */
export function fitsWorkspace(length: number): boolean {
  return length <= MAX_TEXT_LENGTH;
}
