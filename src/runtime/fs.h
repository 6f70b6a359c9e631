#pragma once
// File access ("fs"): read_dir, write_text_file and exists. Every path is refused when it holds a
// control character, and is judged as the system resolves it (runtime/file_paths.h): what a
// command judges is what it then lists, writes or looks at.
//   read_dir {path}: the folder's direct entries {name, isDirectory, isFile, isSymlink}, each the
//     kind of the entry itself (a link is not followed); a relative path is taken as given. Both
//     the path as given and the folder's real path must be in the scope.
//   write_text_file: the raw body's bytes, the target path percent-encoded in the header "path";
//     only a file the save dialog answered in this run is written (runtime/save_choices.h), and
//     never through a symbolic link in its place. A successful write spends the download permit
//     of the save (runtime/downloads.h).
//   exists {path}: for a file the save dialog answered, or a path the scope admits; a link in the
//     file's place is not followed.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/downloads.h"
#include "runtime/file_paths.h"
#include "runtime/plugin.h"
#include "runtime/save_choices.h"

namespace vorntext::runtime {

[[nodiscard]] Plugin make_fs_plugin(const std::shared_ptr<const SaveChoices>& choices,
                                    std::shared_ptr<DownloadPermit> permit = nullptr);

// decodeURIComponent's inverse: "%XX" sequences to bytes; a broken sequence or a NUL is an error.
[[nodiscard]] Result<std::string> percent_decode(std::string_view text);

// The write target named by the header "path": decoded, and free of control characters.
[[nodiscard]] Result<std::string> write_target(const std::map<std::string, std::string>& headers);

// The direct entries of an opened folder; `shown` names it in error texts.
[[nodiscard]] Result<Json> list_folder(const OpenedFolder& folder, std::string_view shown);
[[nodiscard]] Result<Json> read_folder(const std::string& path);

// Creates or replaces the file with exactly these bytes, written beside it and renamed over it, so
// the old content stays whole when the write fails. A symbolic link or a folder in the file's
// place is refused, not followed.
[[nodiscard]] Status write_into_folder(const FileInFolder& file, const std::vector<std::uint8_t>& bytes);
[[nodiscard]] Status write_file_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace vorntext::runtime
