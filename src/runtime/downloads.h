#pragma once
// Downloads that the page starts (the Save As fallback: a link to a blob with a download name)
// are saved into the user's download folder under the proposed name. An existing file is never
// replaced: the name gets " (1)", " (2)" ... before its extension. A failure goes to standard error.
// The page learns how its download ended through the host command `await_download`.

#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/gobject.h"
#include "runtime/plugin.h"

namespace vorntext::runtime {

// The host command through which the page learns how the download it starts next ends: called
// with no arguments just before the page starts the download, it resolves with the full path of
// the saved file, or rejects with the reason nothing was saved.
inline constexpr std::string_view AWAIT_DOWNLOAD_COMMAND = "await_download";

// Holds the one page call waiting for the end of a download, and answers it.
class DownloadOutcomes {
public:
    // A later wait replaces an earlier one, which is rejected: one save waits at a time.
    void await_next(ReplyPtr reply);
    void saved(const std::string& path);
    void failed(const std::string& reason);

private:
    ReplyPtr waiting_;
};

// Saves every download of the web context for as long as it lives, and reports how each ended.
class DownloadSaver {
public:
    DownloadSaver(WebKitWebContext* context, std::shared_ptr<DownloadOutcomes> outcomes);

private:
    std::shared_ptr<DownloadOutcomes> outcomes_;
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
