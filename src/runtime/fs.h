#pragma once
// File access ("fs"): read_dir, write_text_file and exists.
//   read_dir {path}: the folder's direct entries {name, isDirectory, isFile, isSymlink}, each the
//     kind of the entry itself (a link is not followed); a relative path is taken as given.
//   write_text_file: the raw body's bytes, the target path percent-encoded in the header "path";
//     only a path the save dialog answered in this run is written (runtime/save_choices.h).
//   exists {path}: for a path the scope or the save dialog admits.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/plugin.h"
#include "runtime/save_choices.h"

namespace vorntext::runtime {

[[nodiscard]] Plugin make_fs_plugin(const std::shared_ptr<const SaveChoices>& choices);

// decodeURIComponent's inverse: "%XX" sequences to bytes; a broken sequence or a NUL is an error.
[[nodiscard]] Result<std::string> percent_decode(std::string_view text);

// The write target named by the header "path".
[[nodiscard]] Result<std::string> write_target(const std::map<std::string, std::string>& headers);

[[nodiscard]] Result<Json> read_folder(const std::string& path);

// Creates or replaces the file with exactly these bytes; the old content stays whole when the
// write fails.
[[nodiscard]] Status write_file_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace vorntext::runtime
