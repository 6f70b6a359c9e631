#pragma once
// The login item in the current user's registry (Windows only; the forms are in
// runtime/autostart_windows.h and tested everywhere).

#ifdef _WIN32

#include <string>
#include <string_view>
#include <vector>

#include "runtime/result.h"

namespace vorntext::runtime {

// Writes the Run value, then the approval value when its key can be opened (a key that cannot be
// opened is skipped; a failed write is an error).
[[nodiscard]] Status windows_enable_autostart(std::string_view name, std::string_view executable,
                                              const std::vector<std::string>& args);
// Deletes the Run value only.
[[nodiscard]] Status windows_disable_autostart(std::string_view name);
[[nodiscard]] Result<bool> windows_autostart_is_enabled(std::string_view name);

}  // namespace vorntext::runtime

#endif
