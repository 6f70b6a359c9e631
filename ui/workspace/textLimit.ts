// The largest text the workspace takes in. The web view lays out both editors' texts as a whole,
// and the window answers nothing meanwhile: on a busy machine about 3 s for half a megabyte,
// 6 to 11 s for one megabyte, minutes for ten; far larger texts exhaust the web view's memory.
// A larger text is refused where it enters the input, with a toast.
//
// The limit is counted in bytes of the text's UTF-8 form, the size a user sees for a text file,
// and the same count the host uses when it reads the clipboard: every entry (file, drop, paste,
// typing, summon) measures one text the same way.
export const MAX_TEXT_BYTES = 512 * 1024;

export const textTooLargeMessage = "Text too large: VornText works on texts up to 512 KB.";

/** The size of `text` in UTF-8 bytes; a lone surrogate counts as the replacement character. */
export function utf8Length(text: string): number {
  let bytes = 0;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    if (unit < 0x80) bytes += 1;
    else if (unit < 0x800) bytes += 2;
    else if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        bytes += 4;
        i++;
      } else bytes += 3;
    } else bytes += 3;
  }
  return bytes;
}

/** Whether `text` may enter the workspace. */
export function fitsWorkspace(text: string): boolean {
  // Every UTF-16 unit is at least one UTF-8 byte and at most three: most texts are decided
  // without walking them.
  if (text.length > MAX_TEXT_BYTES) return false;
  if (text.length * 3 <= MAX_TEXT_BYTES) return true;
  return utf8Length(text) <= MAX_TEXT_BYTES;
}
