#pragma once
// Native dialogs ("dialog"), answered when the user closes them; each is modal over window "main".
//   open {options: {directory, multiple, title, defaultPath, filters}}: a file or folder picker;
//     the chosen absolute path (a list when `multiple`), or null when cancelled.
//   save {options: {title, defaultPath, filters: [{name, extensions}]}}: the chosen path or null.
//     An answered path is admitted for writing (runtime/save_choices.h).
//   message {message, title, kind: "info"|"warning"|"error", buttons: "Ok"|"OkCancel"}: true when
//     the user pressed OK, false otherwise.
// What page code may hand the desktop is bounded, and a call over a bound is refused with a text
// that names it: titles and filter names of up to DIALOG_TITLE_LIMIT characters, messages of up
// to DIALOG_MESSAGE_LIMIT, a default path of up to DIALOG_PATH_LIMIT, up to DIALOG_FILTER_LIMIT
// filters naming up to DIALOG_EXTENSION_LIMIT extensions in all, each of up to
// DIALOG_EXTENSION_LENGTH. (A title of megabytes ends the X connection; long messages and filter
// lists hold the loop for seconds to minutes while the toolkit lays them out.)
// A dialog lives no longer than the page that asked for it: when the web process ends, the open
// dialog closes as if cancelled (the reloaded page is not the one waiting for its answer, and a
// path chosen there would be saved to by nobody).
// One dialog at a time over the window: a request that comes while one is open (these, or the
// web view's own file chooser, which also hands back regular files only) is refused with
// DIALOG_OPEN_TEXT; the file chooser is cancelled.
// The page script replaces window.alert and window.confirm with message dialogs. Native dialogs
// do not stop the page's script, so both return at once: alert() gives undefined while its
// dialog shows, and confirm() gives a Promise of true or false instead of a boolean.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/downloads.h"
#include "runtime/plugin.h"
#include "runtime/save_choices.h"

namespace vorntext::runtime {

inline constexpr std::string_view DIALOG_OPEN_TEXT = "Another dialog is open: answer it first";

inline constexpr std::size_t DIALOG_TITLE_LIMIT = 256;
inline constexpr std::size_t DIALOG_MESSAGE_LIMIT = 4096;
inline constexpr std::size_t DIALOG_PATH_LIMIT = 4096;
inline constexpr std::size_t DIALOG_FILTER_LIMIT = 32;
inline constexpr std::size_t DIALOG_EXTENSION_LIMIT = 256;
inline constexpr std::size_t DIALOG_EXTENSION_LENGTH = 64;

// Whether a dialog is open over the window, and how to close it. Main thread only.
class DialogSlot {
public:
    // Takes the slot; false when a dialog has it already.
    [[nodiscard]] bool take() { return !std::exchange(open_, true); }
    // How the dialog that holds the slot is closed unanswered; it gives the slot back.
    void closes_with(std::function<void()> close) { close_ = std::move(close); }
    void give_back() {
        open_ = false;
        close_ = nullptr;
    }
    // Closes the open dialog as if cancelled.
    void close() {
        if (auto close = std::exchange(close_, nullptr)) close();
    }

private:
    bool open_ = false;
    std::function<void()> close_;
};

// A save answered in the dialog arms `permit` for one download (runtime/downloads.h).
[[nodiscard]] Plugin make_dialog_plugin(std::shared_ptr<SaveChoices> choices,
                                        std::shared_ptr<DownloadPermit> permit = nullptr);

// Where the save dialog starts: a full path proposes its folder and its name, a bare name only
// the name; a folder that does not exist is not proposed. The page joins its folder and the name
// with a backslash, so a backslash right after an existing folder separates them too.
struct ProposedSave {
    std::string folder;  // empty: the dialog's own choice
    std::string name;
};
[[nodiscard]] ProposedSave propose_save(std::string_view default_path,
                                        const std::function<bool(const std::string&)>& is_folder);

[[nodiscard]] std::string dialog_page_script();

}  // namespace vorntext::runtime
