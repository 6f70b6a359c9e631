#pragma once
// Downloads that the page starts (the Save As fallback: a link to a blob with a download name)
// are saved into the user's download folder under the proposed name. An existing file is never
// replaced: the name gets " (1)", " (2)" ... before its extension. A failure goes to standard error.
// The page learns how its download ended through the host command `await_download`.
//
// Only a save that the user began may download, once: the save dialog's answer arms a permit, and
// the first download under the name the user confirmed there, or under the name the page proposed
// to the dialog, takes it and is saved under the confirmed name. A successful write of the save
// (write_text_file) spends the permit too: the download is only the fallback for a failed write.
// Every other download (scripted links, frames, a second one of the same save, any download after
// a written save) is refused, and so is one that would leave less than DOWNLOAD_RESERVE free in
// the download folder.

#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/gobject.h"
#include "runtime/plugin.h"

namespace vorntext::runtime {

// How long a permit waits for its download: the page downloads right after a failed write.
inline constexpr std::chrono::minutes DOWNLOAD_PERMIT_TIME{5};
// What a download leaves free on its disk at least.
inline constexpr std::uint64_t DOWNLOAD_RESERVE = 64ULL * 1024 * 1024;

// The one download that the latest save of the user may start. Main thread only.
class DownloadPermit {
public:
    using Clock = std::chrono::steady_clock;
    // A save was answered in the dialog with `chosen` (a path; its last part is the confirmed
    // name), after the page proposed `proposed` (a path or a name; absent when it proposed none).
    void arm(std::string_view chosen, const std::optional<std::string>& proposed, Clock::time_point now);
    // Takes the permit for a download that the web view names `name`: the confirmed name to save
    // it under, or nothing when no permit is armed for that name.
    [[nodiscard]] std::optional<std::string> take(std::string_view name, Clock::time_point now);
    // The save was written: no download follows it.
    void spend() { armed_.reset(); }

private:
    struct Armed {
        std::string confirmed;
        std::optional<std::string> proposed;
        Clock::time_point at;
    };
    std::optional<Armed> armed_;
};

// Whether `length` bytes may be written where `free` bytes are free.
[[nodiscard]] bool fits_free_space(std::uint64_t length, std::uint64_t free);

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

// Saves the downloads of the web context that a permit allows, for as long as it lives, and
// reports how each ended.
class DownloadSaver {
public:
    DownloadSaver(WebKitWebContext* context, std::shared_ptr<DownloadOutcomes> outcomes,
                  std::shared_ptr<DownloadPermit> permit);

private:
    std::shared_ptr<DownloadOutcomes> outcomes_;
    std::shared_ptr<DownloadPermit> permit_;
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
