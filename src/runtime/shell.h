#pragma once
// Opening with the system's handler ("shell"): open. The stored scope is checked as given, and on
// top of it only web, mail and telephone links and existing folders ever reach the default
// handler; everything else (file:, smb: and other schemes, UNC paths, files, text that a handler
// could read as an option) is refused. The handler is started through GIO, never a shell.
// Handlers are started at a pace, for "open" and the opener's "open_url" together: OPEN_BURST at
// once, then one per OPEN_INTERVAL. One that comes too soon waits for its turn; a newer one that
// comes while it waits takes its place and the older is answered REPLACED_OPEN_TEXT.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "runtime/plugin.h"

namespace vorntext::runtime {

inline constexpr int OPEN_BURST = 5;
inline constexpr std::chrono::milliseconds OPEN_INTERVAL{1000};
inline constexpr std::string_view REPLACED_OPEN_TEXT =
    "Nothing was opened: a newer request to open took its place";

[[nodiscard]] Plugin make_shell_plugin();

enum class OpenTargetKind { link, folder };

struct OpenTarget {
    OpenTargetKind kind;
    std::string text;  // the URL, or the folder's absolute path
};

// Decides what "open" may hand to the system: an http(s), mailto or tel link, or the absolute path
// of an existing folder (`is_folder` is asked only for absolute paths). The error text names the
// refused target.
[[nodiscard]] Result<OpenTarget> check_open_target(std::string_view target,
                                                   const std::function<bool(const std::string&)>& is_folder);

// Hands a checked target to the default handler (a folder as its file URI) when its turn comes,
// and answers the reply when the handler was started.
void launch_open_target(const OpenTarget& target, const ReplyPtr& reply);

// Only the default handler is offered: a call that names a program to open "with" is refused.
[[nodiscard]] Status refuse_named_program(const Invocation& invocation);

// A click handler for the page: a left click on a web, mail or telephone link for which `wanted`
// (a script expression over `link` and `event`) holds is sent to `command` as argument `arg`.
[[nodiscard]] std::string link_click_page_script(std::string_view wanted, std::string_view command,
                                                 std::string_view arg);

// The click handler that sends web, mail and telephone links with target "_blank" to "open".
[[nodiscard]] std::string shell_page_script();

}  // namespace vorntext::runtime
