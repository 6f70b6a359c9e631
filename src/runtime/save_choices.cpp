/*
 * Remembers chosen files by their canonical text and reopens only those.
 */
#include "runtime/save_choices.h"

namespace vorntext::runtime {

void SaveChoices::admit(std::string_view path) {
    auto file = open_file_folder(path);
    if (file) files_.insert(file->canonical());
}

Result<FileInFolder> SaveChoices::open(std::string_view path) const {
    auto file = open_file_folder(path);
    if (!file) return file;
    // Checks the same object it returns, so the path is not resolved again after the check.
    if (!holds(*file)) return make_error("it is not a file chosen in the save dialog");
    return file;
}

}  // namespace vorntext::runtime
