#pragma once

#include <string_view>

namespace vorntext::shell {

// The one argument the start-at-login entry passes; nothing in the program reads it.
inline constexpr std::string_view AUTOSTART_ARGUMENT = "--minimized";

// Builds the application and runs the event loop; returns the process exit code.
int start_shell();

}  // namespace vorntext::shell
