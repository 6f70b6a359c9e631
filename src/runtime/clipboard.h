#pragma once
// The "clipboard-manager" platform service: the desktop clipboard's text.

#include <string_view>

#include "runtime/plugin.h"

namespace vorntext::runtime {

// The answer of "read_text" when the clipboard holds no text (empty, or an image only).
inline constexpr std::string_view kNoClipboardText = "The clipboard holds no text";

// Commands "read_text" (answers the text) and "write_text" (`text`).
Plugin make_clipboard_plugin();

}  // namespace vorntext::runtime
