#pragma once
// Downloads that the page starts (the Save As fallback: a link to a blob with a download name)
// are saved into the user's download folder under the proposed name. An existing file is never
// replaced: the name gets " (1)", " (2)" ... before its extension. A failure goes to standard error.

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

#include "runtime/gobject.h"

namespace vorntext::runtime {

// Saves every download of the web context for as long as it lives.
class DownloadSaver {
public:
    explicit DownloadSaver(WebKitWebContext* context);

private:
    SignalConnection started_;
};

// The proposed name reduced to one plain file name ("download" when nothing usable is left).
[[nodiscard]] std::string download_file_name(std::string_view suggested);

// The first of folder/name, folder/"stem (1).ext", folder/"stem (2).ext" ... that `exists` denies.
[[nodiscard]] std::string free_download_path(const std::string& folder, const std::string& name,
                                             const std::function<bool(const std::string&)>& exists);

// XDG's download folder, or ~/Downloads when the desktop names none.
[[nodiscard]] std::string download_folder();

}  // namespace vorntext::runtime
