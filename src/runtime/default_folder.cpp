#include "runtime/default_folder.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>

#include "runtime/downloads.h"

namespace vorntext::runtime {

std::string default_download_folder() { return download_folder() + "/VornText"; }

std::string resolve_download_text(std::string_view path) {
    if (path == DEFAULT_DOWNLOAD_TEXT) return default_download_folder();
    return std::string(path);
}

Status make_folder(const std::string& folder) {
    if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) {
        return make_error("cannot create the folder " + folder + ": " + std::strerror(errno));
    }
    return ok_status();
}

}  // namespace vorntext::runtime
