#pragma once
// The files the save dialog answered in this run. The file-system facility writes these and no
// other file, so a page can only replace a file that the user picked in a native dialog.
// A file is kept by its real folder and its name (runtime/file_paths.h): a path that the system
// resolves elsewhere (a symbolic link and ".." on the way) is not the chosen file, whatever its
// text looks like, and one that the system resolves to the chosen file is.
// Main thread only, like every command.

#include <set>
#include <string>
#include <string_view>

#include "runtime/file_paths.h"
#include "runtime/result.h"

namespace vorntext::runtime {

class SaveChoices {
public:
    // Keeps the answered file, its folder resolved now; a path that is not absolute, or whose
    // folder cannot be opened, is not kept.
    void admit(std::string_view path);

    // The chosen file that `path` names as the system resolves it now, its folder opened: what a
    // write goes through. Refused, with a text, for anything else.
    [[nodiscard]] Result<FileInFolder> open(std::string_view path) const;
    [[nodiscard]] bool admits(std::string_view path) const { return open(path).ok(); }
    [[nodiscard]] bool holds(const FileInFolder& file) const { return files_.contains(file.canonical()); }

private:
    std::set<std::string, std::less<>> files_;  // FileInFolder::canonical()
};

}  // namespace vorntext::runtime
