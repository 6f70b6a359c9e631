/*
 * Places each download of a web context on disk and passes its end on to the page call that waits
 * for it. DownloadSaver listens for new downloads and gives each its own handlers: choosing the
 * destination takes the permit, checks the disk and picks an unused path, while the failed and
 * finished handlers answer through DownloadOutcomes. Handlers of one download share two pieces of
 * data stored on the download object, a failure reason and a byte budget. The permit has to be
 * armed before the download asks for its destination, otherwise the download is cancelled.
 */
#include "runtime/downloads.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>
#include <utility>

#include "runtime/default_folder.h"
namespace vorntext::runtime {
namespace {

// Gives an empty string when there is no response or it names nothing; download_file_name turns
// that into "download".
std::string suggested_name(WebKitDownload* download) {
    WebKitURIResponse* response = webkit_download_get_response(download);
    const char* name = response != nullptr ? webkit_uri_response_get_suggested_filename(response) : nullptr;
    return name != nullptr ? name : "";
}

// Set on a download once it failed: the "finished" that follows a failure is no success.
constexpr const char* kFailureKey = "vorntext-download-failure";

void report_failure(std::string_view name, std::string_view reason) {
    std::cerr << "Download of \"" << name << "\" failed: " << reason << std::endl;
}

// Cancels a download the host cannot place, keeping the reason for its "failed" signal (which
// would only say that it was cancelled).
void refuse(WebKitDownload* download, const std::string& reason) {
    // The reason has to be stored before the cancel, because on_failed reads it from the download
    // and prefers it to WebKit's own error text.
    g_object_set_data_full(G_OBJECT(download), kFailureKey, g_strdup(reason.c_str()), g_free);
    webkit_download_cancel(download);
}

// Holds a heap-allocated count of the bytes this download may receive, owned by the download. It
// is absent when the free space could not be read.
constexpr const char* kBudgetKey = "vorntext-download-budget";

// The bytes free on the disk that holds `folder`, when the system tells.
std::optional<std::uint64_t> free_space(const std::string& folder) {
    auto file = GObjectPtr<GFile>::adopt(g_file_new_for_path(folder.c_str()));
    auto info = GObjectPtr<GFileInfo>::adopt(
        g_file_query_filesystem_info(file.get(), G_FILE_ATTRIBUTE_FILESYSTEM_FREE, nullptr, nullptr));
    // Not every file system reports its free space. The caller then places the download without a
    // size check or a budget.
    if (!info || g_file_info_has_attribute(info.get(), G_FILE_ATTRIBUTE_FILESYSTEM_FREE) == FALSE) {
        return std::nullopt;
    }
    return g_file_info_get_attribute_uint64(info.get(), G_FILE_ATTRIBUTE_FILESYSTEM_FREE);
}

// A download whose length was not told beforehand stops once it would outgrow the free space.
void on_received_data(WebKitDownload* download, guint64 /*length*/, gpointer /*unused*/) {
    const auto* budget = static_cast<const std::uint64_t*>(g_object_get_data(G_OBJECT(download), kBudgetKey));
    if (budget == nullptr || webkit_download_get_received_data_length(download) <= *budget) return;
    // Removing the budget frees it, so later data signals return at the check above and the
    // download is refused only once.
    g_object_set_data(G_OBJECT(download), kBudgetKey, nullptr);
    refuse(download, "not enough free space in the download folder");
}

// Returns TRUE on every path, refusals included, which tells WebKit that the destination question
// has been dealt with here.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer permit) {
    const std::string suggested_as_file =
        download_file_name(suggested != nullptr ? suggested : suggested_name(download));
    // Taking the permit comes before the disk checks, so a download refused further down has used
    // it up and a second attempt needs a new save.
    const auto taken =
        static_cast<DownloadPermit*>(permit)->take(suggested_as_file, DownloadPermit::Clock::now());
    if (!taken) {
        refuse(download, "no save of the user asked for it");
        return TRUE;
    }
    const std::string& name = *taken;
    const std::string folder = default_download_folder();
    // The folder must exist before its free space is queried and before a path in it is chosen. An
    // existing folder counts as success.
    if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) {
        refuse(download, "cannot create the download folder " + folder + ": " + std::strerror(errno));
        return TRUE;
    }
    if (const auto free = free_space(folder)) {
        WebKitURIResponse* response = webkit_download_get_response(download);
        // A length of 0 stands for unknown as well as empty. It passes the check whenever the
        // reserve is free, and on_received_data then enforces the limit as bytes arrive.
        const guint64 length = response != nullptr ? webkit_uri_response_get_content_length(response) : 0;
        if (!fits_free_space(length, *free)) {
            refuse(download, "not enough free space in the download folder " + folder);
            return TRUE;
        }
        // Cannot wrap below zero, since fits_free_space has just established that the free space
        // is at least the reserve. With 100 MiB free the budget is 36 MiB.
        auto budget = std::make_unique<std::uint64_t>(*free - DOWNLOAD_RESERVE);
        g_object_set_data_full(G_OBJECT(download), kBudgetKey, budget.release(), [](gpointer held) {
            std::unique_ptr<std::uint64_t>(static_cast<std::uint64_t*>(held));
        });
        g_signal_connect(download, "received-data", G_CALLBACK(on_received_data), nullptr);
    }
    const std::string path = free_download_path(folder, name, [](const std::string& candidate) {
        return g_file_test(candidate.c_str(), G_FILE_TEST_EXISTS);
    });
    GErrorPtr error;
    // This WebKit call expects a file URI rather than a path; on_finished converts it back before
    // answering the page.
    const std::string uri = take_string(g_filename_to_uri(path.c_str(), nullptr, error.out()));
    if (uri.empty()) {
        refuse(download, error.message());
        return TRUE;
    }
    // Should another file take the name before the download is written, the download fails
    // rather than replacing it.
    webkit_download_set_allow_overwrite(download, FALSE);
    webkit_download_set_destination(download, uri.c_str());
    return TRUE;
}

void on_failed(WebKitDownload* download, GError* error, gpointer outcomes) {
    // Still null when the download was refused before a destination was set; the log line then
    // uses the suggested name.
    const char* destination = webkit_download_get_destination(download);
    const auto* refused = static_cast<const char*>(g_object_get_data(G_OBJECT(download), kFailureKey));
    std::string reason = refused != nullptr                              ? refused
                         : error != nullptr && error->message != nullptr ? error->message
                                                                         : "unknown error";
    report_failure(destination != nullptr ? destination : suggested_name(download), reason);
    // Marks failures that did not come from refuse as well, so that on_finished recognises them.
    if (refused == nullptr) {
        g_object_set_data_full(G_OBJECT(download), kFailureKey, g_strdup(reason.c_str()), g_free);
    }
    static_cast<DownloadOutcomes*>(outcomes)->failed(reason);
}

void on_finished(WebKitDownload* download, gpointer outcomes) {
    if (g_object_get_data(G_OBJECT(download), kFailureKey) != nullptr) return;
    const char* destination = webkit_download_get_destination(download);
    std::string path = destination != nullptr
                           ? take_string(g_filename_from_uri(destination, nullptr, nullptr))
                           : std::string();
    auto* waiting = static_cast<DownloadOutcomes*>(outcomes);
    if (path.empty()) {
        waiting->failed("the download ended without a file");
    } else {
        waiting->saved(path);
    }
}

// Plain pointers into the objects that DownloadSaver holds through its shared pointers; this
// struct owns neither.
struct SaverState {
    DownloadOutcomes* outcomes;
    DownloadPermit* permit;
};

void on_download_started(WebKitWebContext* /*context*/, WebKitDownload* download, gpointer data) {
    const auto* state = static_cast<const SaverState*>(data);
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), state->permit);
    g_signal_connect(download, "failed", G_CALLBACK(on_failed), state->outcomes);
    g_signal_connect(download, "finished", G_CALLBACK(on_finished), state->outcomes);
}

}  // namespace

void DownloadOutcomes::await_next(ReplyPtr reply) {
    if (waiting_) waiting_->reject("Another save is waiting for its download");
    waiting_ = std::move(reply);
}

void DownloadOutcomes::saved(const std::string& path) {
    // Emptying the slot before answering means a call gets one answer at most. With nobody
    // waiting, the outcome is dropped.
    if (auto reply = std::exchange(waiting_, nullptr)) reply->resolve(path);
}

void DownloadOutcomes::failed(const std::string& reason) {
    if (auto reply = std::exchange(waiting_, nullptr)) reply->reject(reason);
}

// Replaces any earlier permit. Both names go through download_file_name, as the web view's
// suggestion does, so take compares like with like: "/tmp/a/notes.txt" is armed as "notes.txt".
void DownloadPermit::arm(std::string_view chosen, const std::optional<std::string>& proposed,
                         Clock::time_point now) {
    std::optional<std::string> proposed_name;
    if (proposed) proposed_name = download_file_name(*proposed);
    armed_ = Armed{download_file_name(chosen), std::move(proposed_name), now};
}

std::optional<std::string> DownloadPermit::take(std::string_view name, Clock::time_point now) {
    if (!armed_ || now - armed_->at > DOWNLOAD_PERMIT_TIME) return std::nullopt;
    // A wrong name leaves the permit armed for the right one. When no name was proposed, the empty
    // optional equals no string, so only the confirmed name matches.
    if (name != armed_->confirmed && name != armed_->proposed) return std::nullopt;
    std::string confirmed = std::move(armed_->confirmed);
    armed_.reset();
    return confirmed;
}

bool fits_free_space(std::uint64_t length, std::uint64_t free) {
    // The first test guards the unsigned subtraction, which would wrap to a huge number if less
    // than the reserve were free.
    return free >= DOWNLOAD_RESERVE && length <= free - DOWNLOAD_RESERVE;
}

DownloadSaver::DownloadSaver(WebKitWebContext* context, std::shared_ptr<DownloadOutcomes> outcomes,
                             std::shared_ptr<DownloadPermit> permit)
    : outcomes_(std::move(outcomes)), permit_(std::move(permit)) {
    // The signal closure takes ownership of the state and frees it through the destroy callback
    // when the handler is disconnected.
    auto state = std::make_unique<SaverState>(SaverState{outcomes_.get(), permit_.get()});
    SaverState* data = state.release();
    started_ = SignalConnection(
        context,
        g_signal_connect_data(
            context, "download-started", G_CALLBACK(on_download_started), data,
            [](gpointer held, GClosure*) { std::unique_ptr<SaverState>(static_cast<SaverState*>(held)); },
            G_CONNECT_DEFAULT));
}

std::string download_file_name(std::string_view suggested) {
    const auto slash = suggested.find_last_of("/\\");
    std::string name(slash == std::string_view::npos ? suggested : suggested.substr(slash + 1));
    // The cast keeps UTF-8 text intact: where char is signed, bytes from 0x80 up would be negative
    // and be erased as control characters.
    std::erase_if(name, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
    // Tested after the erasing, which can itself leave nothing or only dots. A suggestion ending
    // in a slash also arrives here empty.
    if (name.empty() || name == "." || name == "..") return "download";
    return name;
}

std::string free_download_path(const std::string& folder, const std::string& name,
                               const std::function<bool(const std::string&)>& exists) {
    std::string path = folder + "/" + name;
    if (!exists(path)) return path;
    // "notes.txt" -> "notes (1).txt"; ".env" and "README" have no extension to keep.
    const auto dot = name.rfind('.');
    // Only the last dot counts, so "archive.tar.gz" becomes "archive.tar (1).gz".
    const bool has_extension = dot != std::string::npos && dot > 0;
    const std::string start = folder + "/" + (has_extension ? name.substr(0, dot) : name) + " (";
    const std::string extension = has_extension ? name.substr(dot) : std::string();
    // Ends only when `exists` denies a candidate, so a predicate that always says yes would never
    // return.
    for (unsigned number = 1;; ++number) {
        path = start;
        path += std::to_string(number);
        path += ')';
        path += extension;
        if (!exists(path)) return path;
    }
}

std::string download_folder() {
    const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (xdg != nullptr && *xdg != '\0') return xdg;
    return std::string(g_get_home_dir()) + "/Downloads";
}

}  // namespace vorntext::runtime
