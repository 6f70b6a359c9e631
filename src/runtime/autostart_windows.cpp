/*
 * Builds the two registry values of a login item and judges them when read back, without touching
 * the registry itself.
 */
#include "runtime/autostart_windows.h"

#include <algorithm>

namespace vorntext::runtime {

std::string windows_run_value(std::string_view executable, const std::vector<std::string>& args) {
    std::string value = "\"";
    value += executable;
    value += '"';
    for (const auto& arg : args) {
        value += ' ';
        value += arg;
    }
    return value;
}

std::vector<std::uint8_t> windows_approval_enabled_value() {
    std::vector<std::uint8_t> value(12, 0);
    value[0] = 2;
    return value;
}

bool windows_autostart_enabled(bool run_value_exists,
                               const std::optional<std::vector<std::uint8_t>>& approval_value) {
    if (!run_value_exists) return false;
    if (!approval_value || approval_value->size() < 8) return true;
    // The leading byte is not looked at: 2 followed by eleven zeros passes, while one nonzero byte
    // among the last eight means off. The size check above keeps end() - 8 in range.
    return std::all_of(approval_value->end() - 8, approval_value->end(),
                       [](std::uint8_t byte) { return byte == 0; });
}

}  // namespace vorntext::runtime
