#pragma once
// The "clipboard-manager" platform service: the desktop clipboard's text.
//
// Reads take turns: one request to the clipboard's owner at a time, and a read that comes while
// one runs shares its answer, so that no two transfers of the same selection overlap. When the
// clipboard changes during a read, that read is abandoned and every caller gets the new owner's
// text. A text is fetched from its owner once per change of the clipboard and converted off the
// main thread, and arrives whole, NULs included.
//
// The owner is another program: it may never answer, or offer an endless text. A read gives up
// after kClipboardTimeLimitMs, and takes no more than the program works on (kTextLimitBytes).

#include <cstddef>
#include <string>
#include <string_view>

#include "runtime/plugin.h"

namespace vorntext::runtime {

// The answer of "read_text" when the clipboard holds no text (empty, or an image only).
inline constexpr std::string_view kNoClipboardText = "The clipboard holds no text";

// The largest text the program works on, in bytes of its UTF-8 form, wherever it comes from.
inline constexpr std::size_t kTextLimitBytes = 524288;
// The answer of "read_text" for a clipboard text over that limit.
inline constexpr std::string_view kTextTooLarge = "Text too large: VornText works on texts up to 512 KB.";

// The largest text "write_text" puts on the clipboard. Outputs may be longer than their input
// (Bionic Reading tags every word: up to 4.5 times a text of one-letter words), so the cap sits
// above what any tool makes of a text within kTextLimitBytes.
inline constexpr std::size_t kClipboardWriteLimitBytes = 4194304;
inline constexpr std::string_view kWriteTooLarge =
    "Text too large for the clipboard: VornText copies texts up to 4 MB.";

// How long the clipboard's owner has to hand over its text, from the start of a read.
inline constexpr unsigned kClipboardTimeLimitMs = 3000;
// The answer of "read_text" when it does not.
inline constexpr std::string_view kClipboardOwnerSilent =
    "The program that holds the clipboard did not hand over its text in time";

// The answer of "read_text" when a text handed over in pieces came short of the size its owner
// announced: a piece went missing on the way (another program took it).
inline constexpr std::string_view kClipboardTextIncomplete = "The clipboard's text arrived incomplete";

// The most bytes a read takes from the clipboard's owner: a text at the limit, the terminating
// NUL some owners send, and one byte more to know that a text is over the limit.
inline constexpr std::size_t kClipboardReadCap = kTextLimitBytes + 2;

// Commands "read_text" (answers the text) and "write_text" (`text`, at most kClipboardWriteLimitBytes).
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
    std::string text;        // the whole text, or, when too_large, how it begins
    std::string digest;      // stands for the text: equal texts, equal digests; "" for ""
    std::size_t first = 0;   // byte offset of the first character that is not whitespace
    std::size_t end = 0;     // byte offset just after the last one (first == end: nothing but blanks)
    bool too_large = false;  // over kTextLimitBytes: only its start may be looked at
};
[[nodiscard]] ClipboardContent clipboard_content(std::string text);
// The content of what the owner handed over (at most kClipboardReadCap of its bytes).
[[nodiscard]] ClipboardContent clipboard_content_of_bytes(std::string_view bytes);

// How a text begins, as "read_text" with `limit` answers it.
struct TextStart {
    std::string start;  // from the first character that is not whitespace, at most `limit` units
    bool cut = false;   // something other than whitespace follows `start`
    std::string digest;
};
[[nodiscard]] TextStart text_start(const ClipboardContent& content, std::size_t limit);

}  // namespace vorntext::runtime
