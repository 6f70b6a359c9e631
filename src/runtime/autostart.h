#pragma once
// Start at login ("autostart"): enable, disable, is_enabled. On this desktop the login item is an
// XDG autostart entry <config>/autostart/<product name>.desktop that runs this executable by its
// absolute path with the arguments the host registered (and is skipped once that path is gone),
// under the product name and with the icon that the installed desktop entry names (the
// identifier); the Windows form is in runtime/autostart_windows.h.

#include <string>
#include <string_view>
#include <vector>

#include "runtime/plugin.h"

namespace vorntext::runtime {

// `args` are recorded with the login item (the host gives exactly "--minimized").
[[nodiscard]] Plugin make_autostart_plugin(std::vector<std::string> args);

// The Exec value: the executable always quoted, each argument quoted when it holds a reserved
// character; "%" doubled everywhere; then the key file's own string escapes.
[[nodiscard]] std::string autostart_exec_value(std::string_view executable,
                                               const std::vector<std::string>& args);

// The whole entry file. TryExec names the executable too (a plain string value, without the
// Exec quoting), so that a desktop skips the entry once the program is gone.
[[nodiscard]] std::string autostart_entry_text(std::string_view name, std::string_view icon,
                                               std::string_view executable,
                                               const std::vector<std::string>& args);

// True unless the entry says Hidden=true (an entry that does not parse still exists: true).
[[nodiscard]] bool autostart_entry_enabled(std::string_view entry_text);

// <XDG_CONFIG_HOME or ~/.config>/autostart/<name>.desktop
[[nodiscard]] std::string autostart_entry_path(std::string_view name);

}  // namespace vorntext::runtime
