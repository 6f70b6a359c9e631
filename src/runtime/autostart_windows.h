#pragma once
// The login item as Windows keeps it, as pure data so that it is tested on every system:
//   HKCU\SOFTWARE\Microsoft\Windows\CurrentVersion\Run\<name> = "\"<exe>\" <args>" (REG_SZ)
//   HKCU\...\Explorer\StartupApproved\Run\<name> = 02 00 00 00 00 00 00 00 00 00 00 00 (REG_BINARY)
// Explorer rewrites the approval value when the user switches the item off in the task manager
// (first byte 03 and a time stamp in the last eight bytes), which is why the query reads it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorntext::runtime {

inline constexpr std::string_view WINDOWS_RUN_KEY = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view WINDOWS_APPROVAL_KEY =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// The Run value's data: the executable's full path in double quotes, then each argument after a blank.
[[nodiscard]] std::string windows_run_value(std::string_view executable,
                                            const std::vector<std::string>& args);

// The approval value written on enabling: 12 bytes, the first 2, the rest 0.
[[nodiscard]] std::vector<std::uint8_t> windows_approval_enabled_value();

// Whether the login item is on: the Run value exists, and the approval value is absent, shorter
// than 8 bytes or ends in 8 zero bytes.
[[nodiscard]] bool windows_autostart_enabled(bool run_value_exists,
                                             const std::optional<std::vector<std::uint8_t>>& approval_value);

}  // namespace vorntext::runtime
