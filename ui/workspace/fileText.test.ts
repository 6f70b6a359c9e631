import { describe, expect, it } from "vitest";
import { MAX_FILE_BYTES, decodeFileText } from "./fileText";

function bytes(...parts: (number[] | string)[]): Uint8Array {
  const pieces = parts.map((part) =>
    typeof part === "string" ? new TextEncoder().encode(part) : Uint8Array.from(part),
  );
  const out = new Uint8Array(pieces.reduce((sum, piece) => sum + piece.length, 0));
  let at = 0;
  for (const piece of pieces) {
    out.set(piece, at);
    at += piece.length;
  }
  return out;
}

function utf16(text: string, littleEndian: boolean): Uint8Array {
  const out = new Uint8Array(2 + text.length * 2);
  const view = new DataView(out.buffer);
  view.setUint16(0, 0xfeff, littleEndian);
  for (let i = 0; i < text.length; i++) view.setUint16(2 + i * 2, text.charCodeAt(i), littleEndian);
  return out;
}

describe("file texts", () => {
  it.each([
    ["UTF-8", bytes("café ✓\n"), "café ✓\n"],
    ["UTF-8 with its byte-order mark", bytes([0xef, 0xbb, 0xbf], "line"), "line"],
    ["UTF-16LE with its byte-order mark", utf16("naïve ✓", true), "naïve ✓"],
    ["UTF-16BE with its byte-order mark", utf16("naïve ✓", false), "naïve ✓"],
    ["empty", bytes(), ""],
  ])("decodes %s", (_kind, file, text) => {
    expect(decodeFileText(file)).toEqual({ text });
  });

  it.each([
    ["Latin-1", bytes("caf", [0xe9], " na", [0xef], "ve ", [0xff, 0xfe], " end")],
    ["a cut UTF-8 sequence", bytes("ok ", [0xe2, 0x9c])],
    ["UTF-16 with a lone surrogate", bytes([0xff, 0xfe, 0x00, 0xd8, 0x41, 0x00])],
    ["a PNG image", bytes([0x89], "PNG\r\n", [0x1a, 0x0a, 0, 0, 0, 0x0d])],
  ])("refuses %s as not text, replacing nothing", (_kind, file) => {
    expect(decodeFileText(file)).toEqual({ refused: "not-text" });
  });

  it("measures a UTF-16 file by its text's UTF-8 size, not its size on disk", () => {
    // 300,000 letters: 600,002 bytes on disk, 300,000 bytes as UTF-8.
    const fits = decodeFileText(utf16("a".repeat(300000), true));
    expect("text" in fits && fits.text.length).toBe(300000);
    // 524,288 letters take the whole bound; one more is too large.
    expect(MAX_FILE_BYTES).toBe(1048578);
    expect("text" in decodeFileText(utf16("a".repeat(524288), true))).toBe(true);
    expect(decodeFileText(utf16("a".repeat(524289), true))).toEqual({ refused: "too-large" });
    // 200,000 Hebrew letters: 400,002 bytes as UTF-16, 400,000 as UTF-8, which fit; 270,000 do not.
    expect("text" in decodeFileText(utf16("\u05D0".repeat(200000), false))).toBe(true);
    expect(decodeFileText(utf16("\u05D0".repeat(270000), false))).toEqual({ refused: "too-large" });
  });

  it("takes a UTF-8 file of 512 KB, with or without its mark, and refuses one byte more", () => {
    const letters = bytes("a".repeat(524288));
    expect("text" in decodeFileText(letters)).toBe(true);
    expect("text" in decodeFileText(bytes([0xef, 0xbb, 0xbf], "a".repeat(524288)))).toBe(true);
    expect(decodeFileText(bytes("a".repeat(524289)))).toEqual({ refused: "too-large" });
  });
});
