#pragma once
// The paths the save dialog answered in this run. The file-system facility writes these and no
// other path, so a page can only replace a file that the user picked in a native dialog.
// Main thread only, like every command.

#include <set>
#include <string>
#include <string_view>

namespace vorntext::runtime {

class SaveChoices {
public:
    void admit(std::string_view path);
    [[nodiscard]] bool admits(std::string_view path) const;

private:
    std::set<std::string> paths_;  // lexically normal absolute paths
};

}  // namespace vorntext::runtime
