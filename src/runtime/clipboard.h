#pragma once
// The "clipboard-manager" platform service: the desktop clipboard's text.
//
// Reads take turns: one request to the clipboard's owner at a time, and a read that comes while
// one runs shares its answer (or waits for the next one when the clipboard changed meanwhile), so
// that no two transfers of the same selection overlap. A text is fetched from its owner once per
// change of the clipboard and converted off the main thread, whatever its size, and arrives whole,
// NULs included.

#include <cstddef>
#include <string>
#include <string_view>

#include "runtime/plugin.h"

namespace vorntext::runtime {

// The answer of "read_text" when the clipboard holds no text (empty, or an image only).
inline constexpr std::string_view kNoClipboardText = "The clipboard holds no text";

// Commands "read_text" (answers the text) and "write_text" (`text`).
// "read_text" with `limit` (a count of UTF-16 code units) answers only how the text begins, for
// a caller that looks for a prefix on every change: {start, cut, digest} (see TextStart).
Plugin make_clipboard_plugin();

// The text as the owner's bytes hold it: invalid UTF-8 becomes U+FFFD, NULs stay, and one NUL
// at the very end (a terminator some programs count in) goes.
[[nodiscard]] std::string clipboard_text(std::string_view bytes);

// Characters that trimming removes: the page's own whitespace (tab to carriage return, the space,
// no-break spaces, the other Unicode spaces, the line and paragraph separators, U+FEFF).
[[nodiscard]] bool is_trimmed_space(char32_t c);

// A clipboard text with what every look at its start needs, worked out once (it takes a pass
// over the whole text).
struct ClipboardContent {
    std::string text;
    std::string digest;     // stands for the whole text: equal texts, equal digests; "" for ""
    std::size_t first = 0;  // byte offset of the first character that is not whitespace
    std::size_t end = 0;    // byte offset just after the last one (first == end: nothing but blanks)
};
[[nodiscard]] ClipboardContent clipboard_content(std::string text);

// How a text begins, as "read_text" with `limit` answers it.
struct TextStart {
    std::string start;  // from the first character that is not whitespace, at most `limit` units
    bool cut = false;   // something other than whitespace follows `start`
    std::string digest;
};
[[nodiscard]] TextStart text_start(const ClipboardContent& content, std::size_t limit);

}  // namespace vorntext::runtime
