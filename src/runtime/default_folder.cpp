/*
 * Maps the page's default folder text to a real folder, creates folders and explains why a path
 * cannot serve as one. Asking for a path or a problem creates nothing; make_folder is the one
 * function that writes to disk.
 */
#include "runtime/default_folder.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>

#include <cerrno>

#include "runtime/downloads.h"
#include "runtime/file_paths.h"

namespace vorntext::runtime {

std::string default_download_folder() { return download_folder() + "/VornText"; }

// The match is exact: a longer path that merely begins with the default text comes back unchanged.
std::string resolve_download_text(std::string_view path) {
    if (path == DEFAULT_DOWNLOAD_TEXT) return default_download_folder();
    return std::string(path);
}

std::string with_system_reason(std::string_view reason, int error_number) {
    return std::string(reason) + " (" + error_text(error_number) + ")";
}

Status make_folder(const std::string& folder) {
    // A folder that is already there counts as success.
    if (g_mkdir_with_parents(folder.c_str(), 0755) == 0) return ok_status();
    // Saved at once, since the stat() below may overwrite errno.
    const int error_number = errno;
    struct stat status {};
    if (::stat(folder.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
        return make_error(std::string(FOLDER_NOT_A_FOLDER));
    }
    return make_error(with_system_reason(FOLDER_CANNOT_BE_MADE, error_number));
}

std::optional<std::string> folder_problem(const std::string& path) {
    struct stat status {};
    // stat() follows links, so a link to a missing target is reported as missing.
    if (::stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) return std::nullopt;
        return std::string(FOLDER_NOT_A_FOLDER);
    }
    const int error_number = errno;
    // A file on the way is as good as a missing folder: nothing is there.
    if (error_number == ENOENT || error_number == ENOTDIR) return std::string(FOLDER_MISSING);
    if (error_number == EACCES) return with_system_reason(FOLDER_UNREADABLE, error_number);
    return error_text(error_number);
}

}  // namespace vorntext::runtime
