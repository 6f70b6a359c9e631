#pragma once
// Native dialogs ("dialog"), answered when the user closes them; each is modal over window "main".
//   open {options: {directory, multiple, title, defaultPath, filters}}: a file or folder picker;
//     the chosen absolute path (a list when `multiple`), or null when cancelled.
//   save {options: {title, defaultPath, filters: [{name, extensions}]}}: the chosen path or null.
//     An answered path is admitted for writing (runtime/save_choices.h).
//   message {message, title, kind: "info"|"warning"|"error", buttons: "Ok"|"OkCancel"}: true when
//     the user pressed OK, false otherwise.
// The page script replaces window.alert and window.confirm with message dialogs. Native dialogs
// do not stop the page's script, so both return at once: alert() gives undefined while its
// dialog shows, and confirm() gives a Promise of true or false instead of a boolean.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "runtime/plugin.h"
#include "runtime/save_choices.h"

namespace vorntext::runtime {

[[nodiscard]] Plugin make_dialog_plugin(std::shared_ptr<SaveChoices> choices);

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
