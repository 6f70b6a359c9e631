// The text of a file's bytes, as the workspace takes it in: UTF-8, or UTF-16 when a byte-order mark
// says so. Bytes that are not valid text refuse the whole file: a file whose characters were
// quietly replaced would be saved back changed.
import { MAX_TEXT_BYTES, fitsWorkspace } from "./textLimit";

/**
 * The largest file that can hold a text the workspace takes: a UTF-16 one of 512 KB of UTF-8 text
 * in single bytes, with its byte-order mark. A larger file is refused without being read.
 */
export const MAX_FILE_BYTES = 2 * MAX_TEXT_BYTES + 2;

export type FileRefusal = "too-large" | "not-text";

export type FileText = { text: string } | { refused: FileRefusal };

function encodingOf(bytes: Uint8Array): "utf-8" | "utf-16le" | "utf-16be" {
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return "utf-16le";
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return "utf-16be";
  return "utf-8";
}

/** The text of a file's `bytes`, its byte-order mark left out, or why the workspace refuses it. */
export function decodeFileText(bytes: Uint8Array): FileText {
  if (bytes.length > MAX_FILE_BYTES) return { refused: "too-large" };
  const encoding = encodingOf(bytes);
  // A UTF-8 file's size is its text's size, but for a byte-order mark.
  if (encoding === "utf-8" && bytes.length > MAX_TEXT_BYTES + 3) return { refused: "too-large" };
  let text: string;
  try {
    text = new TextDecoder(encoding, { fatal: true }).decode(bytes);
  } catch {
    return { refused: "not-text" };
  }
  return fitsWorkspace(text) ? { text } : { refused: "too-large" };
}
