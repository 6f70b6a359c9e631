/*
 * Shows the native dialogs a page asks for, file choosers and messages, and sends the user's
 * answer back. The "open", "save" and "message" commands and the web view's own file input share
 * one DialogSlot, so a request made while a dialog is up is turned down. Each dialog follows the
 * same path: take the slot, connect the response, register with the slot how to close it, show it.
 * The answer arrives later through GTK's main loop, where the slot is given back before the
 * outcome is passed on. State that outlives the call is therefore held on the heap.
 */
#include "runtime/dialog.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <map>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "runtime/app.h"
#include "runtime/bridge.h"
#include "runtime/default_folder.h"
#include "runtime/gobject.h"

namespace vorntext::runtime {
namespace {

constexpr std::string_view MAIN_WINDOW = "main";

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

struct ChooserOptions {
    std::optional<std::string> title;
    std::optional<std::string> default_path;
    bool directory = false;
    bool multiple = false;
    std::vector<FileFilter> filters;
};

// A missing flag and one of another type both read as false, without an error.
bool flag_field(const Json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

// Counts UTF-8 code points by skipping continuation bytes, those of the form 10xxxxxx: "é" is two
// bytes, C3 A9, and counts as one.
std::size_t characters(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U; }));
}

// The limit itself still passes; one character more is refused.
Status check_length(std::string_view text, std::size_t limit, std::string_view what) {
    if (characters(text) <= limit) return ok_status();
    return make_error(std::string(what) + " is too long: at most " + std::to_string(limit) + " characters");
}

// Turns the page's loose JSON into checked options before a dialog exists. Sizes over a limit are
// errors, while entries of the wrong type are skipped, so a new option needs a decision on which
// of the two applies.
Result<ChooserOptions> read_chooser_options(const Json& options) {
    ChooserOptions read;
    read.title = string_field(options, "title");
    if (read.title) {
        if (auto checked = check_length(*read.title, DIALOG_TITLE_LIMIT, "The dialog's title"); !checked)
            return Error{checked.error()};
    }
    read.default_path = string_field(options, "defaultPath");
    if (read.default_path) {
        if (auto checked = check_length(*read.default_path, DIALOG_PATH_LIMIT, "The dialog's default path");
            !checked)
            return Error{checked.error()};
    }
    read.directory = flag_field(options, "directory");
    read.multiple = flag_field(options, "multiple");
    const auto filters = options.find("filters");
    // Filters that are missing or not an array mean a chooser without filters.
    if (filters == options.end() || !filters->is_array()) return read;
    if (filters->size() > DIALOG_FILTER_LIMIT) {
        return make_error("The dialog has too many file filters: at most " +
                          std::to_string(DIALOG_FILTER_LIMIT));
    }
    // Counts across the filters together: one with three extensions and one with four make seven
    // against the limit.
    std::size_t extension_count = 0;
    for (const auto& filter : *filters) {
        if (!filter.is_object()) continue;
        FileFilter one{string_field(filter, "name").value_or(""), {}};
        if (auto checked = check_length(one.name, DIALOG_TITLE_LIMIT, "A file filter's name"); !checked)
            return Error{checked.error()};
        const auto extensions = filter.find("extensions");
        if (extensions != filter.end() && extensions->is_array()) {
            // The array's full size is added before its entries are looked at, so entries that are
            // skipped below for not being text still count.
            extension_count += extensions->size();
            if (extension_count > DIALOG_EXTENSION_LIMIT) {
                return make_error("The dialog's file filters name too many extensions: at most " +
                                  std::to_string(DIALOG_EXTENSION_LIMIT) + " in all");
            }
            for (const auto& extension : *extensions) {
                if (!extension.is_string()) continue;
                const auto& text = extension.get_ref<const std::string&>();
                if (auto checked = check_length(text, DIALOG_EXTENSION_LENGTH, "A file filter's extension");
                    !checked)
                    return Error{checked.error()};
                one.extensions.push_back(text);
            }
        }
        read.filters.push_back(std::move(one));
    }
    return read;
}

// Without options the command gets an empty object, so each option falls back to its default.
Result<Json> options_of(const Invocation& invocation) {
    auto options = optional_object_arg(invocation, "options");
    if (!options) return Error{options.error()};
    return options->value_or(Json::object());
}

bool is_folder(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) != FALSE; }

// The result may be null when the window is not there; GTK then shows the dialog without a parent.
GtkWindow* main_window(App& app) {
    const WebviewWindow* window = app.window(MAIN_WINDOW);
    return window != nullptr ? window->gtk_window() : nullptr;
}

// A chooser the page did not name is titled after what it does, like the desktop's own dialogs.
std::string default_title(GtkFileChooserAction action) {
    switch (action) {
        case GTK_FILE_CHOOSER_ACTION_SAVE:
            return "Save File";
        case GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER:
            return "Select Folder";
        default:
            return "Open File";
    }
}

// Lets a dialog object go once the signal it is emitting is over.
template <typename T>
void release_later(GObjectPtr<T> object) {
    // The callback itself does nothing but remove the source. The reference is dropped by the
    // source's destroy function, once the main loop has come round again and the running signal
    // handler has returned.
    auto later = std::make_unique<GObjectPtr<T>>(std::move(object));
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE, [](gpointer) { return G_SOURCE_REMOVE; }, later.release(),
        [](gpointer held) { std::unique_ptr<GObjectPtr<T>>(static_cast<GObjectPtr<T>*>(held)); });
}

// File choosers waiting for the user, and where their answers go.
class ChooserBoard {
public:
    ChooserBoard(std::shared_ptr<SaveChoices> choices, std::shared_ptr<DownloadPermit> permit,
                 std::shared_ptr<DialogSlot> slot)
        : choices_(std::move(choices)), permit_(std::move(permit)), slot_(std::move(slot)) {}

    // Shows a chooser and returns at once. The reply is settled one time: rejected here when the
    // slot is taken, otherwise resolved by answer(), which also gives the slot back. Nothing
    // between take() and the registration of the dialog may return early, or the slot would stay
    // taken.
    void show(App& app, GtkFileChooserAction action, const ChooserOptions& options, ReplyPtr reply) {
        if (!slot_->take()) return reply->reject(std::string(DIALOG_OPEN_TEXT));
        const bool save = action == GTK_FILE_CHOOSER_ACTION_SAVE;
        const std::string title = options.title.value_or(default_title(action));
        // A native chooser is a plain object and not a floating widget, so the new reference is
        // adopted as it is.
        auto dialog = GObjectPtr<GtkFileChooserNative>::adopt(
            gtk_file_chooser_native_new(title.c_str(), main_window(app), action, nullptr, nullptr));
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
        // GTK does not allow several files to be selected in a save chooser.
        gtk_file_chooser_set_select_multiple(chooser, options.multiple && !save ? TRUE : FALSE);
        if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        for (const auto& filter : options.filters) {
            GtkFileFilter* gtk_filter = gtk_file_filter_new();  // floating: the chooser takes it
            gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
            for (const auto& extension : filter.extensions) {
                // Extensions are expected without their dot: "txt" becomes the pattern "*.txt".
                gtk_file_filter_add_pattern(gtk_filter, ("*." + extension).c_str());
            }
            gtk_file_chooser_add_filter(chooser, gtk_filter);
        }
        // Without a folder of its own the chooser opens on "Recent", where a typed path is not
        // accepted; start from the home folder as the desktop's own dialogs do.
        gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
        // For opening, an existing folder is the place to start. For saving, the last part is
        // taken as the file's name even if it is a folder: "/home/u" starts in "/home" with the
        // name "u".
        if (options.default_path && !save && is_folder(*options.default_path)) {
            gtk_file_chooser_set_current_folder(chooser, options.default_path->c_str());
        } else if (options.default_path) {
            const ProposedSave start = propose_save(*options.default_path, is_folder);
            // When opening "/home/u/a.txt" the chooser starts in "/home/u" and the name goes
            // unused. The folder is also empty if the proposed one does not exist, and a save then
            // goes to the default folder under the same name.
            if (!start.folder.empty()) {
                gtk_file_chooser_set_current_folder(chooser, start.folder.c_str());
            } else if (save) {
                // A bare name is a save with no folder chosen: it goes to the default download folder.
                const std::string folder = default_download_folder();
                // If the folder cannot be made, the chooser stays on the home folder set above.
                if (make_folder(folder)) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
            }
            if (save && !start.name.empty()) gtk_file_chooser_set_current_name(chooser, start.name.c_str());
        }

        // Taken before the dialog is moved away. The pointer stays valid because the entry in
        // waiting_ holds the reference.
        GtkNativeDialog* key = GTK_NATIVE_DIALOG(dialog.get());
        Waiting waiting{std::move(dialog),         std::move(reply),     save,
                        options.multiple && !save, options.default_path, {}};
        waiting.response =
            SignalConnection(key, g_signal_connect(key, "response", G_CALLBACK(on_response), this));
        // The entry must be in the map before the dialog is shown, since answer() ignores a dialog
        // it does not find there.
        waiting_.emplace(key, std::move(waiting));
        // Closes the dialog from the program's side. Hiding alone would leave the reply open and
        // the slot taken, so the cancel answer is given by hand.
        slot_->closes_with([this, key] {
            gtk_native_dialog_hide(key);
            answer(key, GTK_RESPONSE_CANCEL);
        });
        gtk_native_dialog_show(key);
    }

private:
    // What one open chooser needs until its answer. It keeps both the dialog and the page's reply
    // alive after the command has returned.
    struct Waiting {
        GObjectPtr<GtkFileChooserNative> dialog;
        ReplyPtr reply;
        bool save;
        bool multiple;
        std::optional<std::string> default_path;
        SignalConnection response;
    };

    static void on_response(GtkNativeDialog* dialog, gint response, gpointer self) {
        static_cast<ChooserBoard*>(self)->answer(dialog, response);
    }

    // Common end for the user's response and for a forced close. The entry leaves the map before
    // anything else happens, so a second call for the same dialog finds nothing and cannot settle
    // the reply twice.
    void answer(GtkNativeDialog* key, gint response) {
        const auto found = waiting_.find(key);
        if (found == waiting_.end()) return;
        Waiting waiting = std::move(found->second);
        waiting_.erase(found);
        waiting.response.disconnect();
        // Given back before the reply is resolved, so that a dialog the page asks for next does
        // not find the slot still taken.
        slot_->give_back();

        GtkFileChooser* chooser = GTK_FILE_CHOOSER(waiting.dialog.get());
        // Null tells the page that nothing was chosen. With `multiple` an accepted choice is an
        // array, even for a single file; otherwise it is one text.
        Json answer = nullptr;
        if (response == GTK_RESPONSE_ACCEPT) {
            if (waiting.multiple) {
                answer = Json::array();
                GSList* files = gtk_file_chooser_get_filenames(chooser);
                for (GSList* item = files; item != nullptr; item = item->next) {
                    // The list and its names are separate allocations: each name is handed to
                    // take_string here, and g_slist_free below releases just the list's cells.
                    answer.push_back(take_string(static_cast<char*>(item->data)));
                }
                g_slist_free(files);
            } else {
                std::string path = take_string(gtk_file_chooser_get_filename(chooser));
                if (waiting.save && !path.empty()) {
                    // Recorded before the page hears of the path, so the choice is known by the
                    // time the page can act on it. Paths chosen for opening are not recorded.
                    choices_->admit(path);
                    // Should the write fail, the page downloads instead, under the confirmed name.
                    if (permit_) permit_->arm(path, waiting.default_path, DownloadPermit::Clock::now());
                }
                // A chosen item without a local path gives an empty text, which the page sees as
                // null, just like a cancel.
                answer = path.empty() ? Json(nullptr) : Json(std::move(path));
            }
        }
        waiting.reply->resolve(std::move(answer));
        // The dialog is still emitting this signal.
        release_later(std::move(waiting.dialog));
    }

    std::shared_ptr<SaveChoices> choices_;
    std::shared_ptr<DownloadPermit> permit_;
    std::shared_ptr<DialogSlot> slot_;
    // Keyed by the dialog's address, which is what the response signal hands back.
    std::map<GtkNativeDialog*, Waiting> waiting_;
};

// A message dialog over window "main"; `answered` gets whether the user pressed OK. False when
// another dialog is open.
bool show_message_dialog(App& app, DialogSlot& slot, const std::string& message, GtkMessageType type,
                         bool ok_cancel, const std::string& title, std::function<void(bool)> answered) {
    // On false no dialog was made and `answered` is not called, so the caller has to tell the page
    // itself.
    if (!slot.take()) return false;
    // The message goes in through "%s", because GTK reads this argument as a printf format: a
    // message such as "100% done" must not be taken for one.
    GtkWidget* dialog = gtk_message_dialog_new(
        main_window(app), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        type, ok_cancel ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s", message.c_str());
    // Enter answers OK, as in a browser's own alert and confirm.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    if (GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK)) {
        gtk_widget_grab_focus(ok);
    }
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    // The slot is held by plain pointer here, so it has to outlive the dialog.
    struct Answer {
        DialogSlot* slot;
        std::function<void(bool)> answered;
    };
    // From the connection on the signal's closure owns this; its destroy function frees it once
    // the dialog is gone.
    auto answer = std::make_unique<Answer>(Answer{&slot, std::move(answered)});
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* shown, gint response, gpointer data) {
            auto* waiting = static_cast<Answer*>(data);
            waiting->slot->give_back();
            // Moved out before the dialog is destroyed, so the call below does not depend on the
            // closure's data, and a further response would find nothing to call.
            auto then = std::exchange(waiting->answered, nullptr);
            gtk_widget_destroy(GTK_WIDGET(shown));
            // Called last, when the slot is free and the dialog gone, so it may open another one.
            // Escape and the window's close button arrive as other codes and count as false.
            if (then) then(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
        }),
        answer.release(),
        [](gpointer data, GClosure*) { std::unique_ptr<Answer>(static_cast<Answer*>(data)); },
        G_CONNECT_DEFAULT);
    // The response gives the slot back and destroys the dialog.
    slot.closes_with([dialog] { gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL); });
    gtk_widget_show(dialog);
    return true;
}

// Checks the arguments before the slot is touched, so a faulty call gets its own error text even
// while another dialog is open. The reply is settled either here or by the user's answer.
void show_message(App& app, DialogSlot& slot, CommandCall& call) {
    auto message = string_arg(call.invocation, "message");
    if (!message) return call.reply->reject(message.error());
    if (auto checked = check_length(*message, DIALOG_MESSAGE_LIMIT, "The dialog's message"); !checked)
        return call.reply->reject(checked.error());
    auto title = optional_string_arg(call.invocation, "title");
    if (!title) return call.reply->reject(title.error());
    // Two layers: the result says whether the argument could be read, the optional inside it
    // whether the page gave one.
    if (*title) {
        if (auto checked = check_length(**title, DIALOG_TITLE_LIMIT, "The dialog's title"); !checked)
            return call.reply->reject(checked.error());
    }
    auto kind = optional_string_arg(call.invocation, "kind");
    if (!kind) return call.reply->reject(kind.error());
    auto buttons = optional_string_arg(call.invocation, "buttons");
    if (!buttons) return call.reply->reject(buttons.error());

    GtkMessageType type = GTK_MESSAGE_INFO;
    // Missing or unknown words are not errors: the kind stays info, and buttons other than
    // "OkCancel" give a lone OK.
    if (*kind == std::optional<std::string>("warning")) type = GTK_MESSAGE_WARNING;
    if (*kind == std::optional<std::string>("error")) type = GTK_MESSAGE_ERROR;
    const bool ok_cancel = *buttons == std::optional<std::string>("OkCancel");
    const std::string shown_title = title->value_or(app.context().package_info.name);
    // Copied because the answer comes after this function has returned and `call` may be gone.
    ReplyPtr reply = call.reply;
    if (!show_message_dialog(app, slot, *message, type, ok_cancel, shown_title,
                             [reply](bool ok) { reply->resolve(ok); })) {
        call.reply->reject(std::string(DIALOG_OPEN_TEXT));
    }
}

// The web view's own file chooser (a file input of the page): a dialog like the others, and only
// regular files come back, so that a FIFO or a device is never read as if it were a text file.
struct PageChooser {
    App* app;
    std::shared_ptr<DialogSlot> slot;
};

// Carries one page request until its dialog is answered. The reference to the request is needed
// because the signal that delivered it is over by then.
struct PendingPageChoice {
    App* app;
    std::shared_ptr<DialogSlot> slot;
    GObjectPtr<WebKitFileChooserRequest> request;
    GObjectPtr<GtkFileChooserNative> dialog;
    SignalConnection response;
};

// Owns and frees `data`, so it must run once per dialog. The user's response and a forced close
// both lead here, and the signal is disconnected first so that the one cannot follow the other.
void answer_page_choice(GtkNativeDialog* /*dialog*/, gint response, gpointer data) {
    std::unique_ptr<PendingPageChoice> pending(static_cast<PendingPageChoice*>(data));
    pending->response.disconnect();
    pending->slot->give_back();
    std::vector<std::string> chosen;
    if (response == GTK_RESPONSE_ACCEPT) {
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(pending->dialog.get()));
        for (GSList* item = files; item != nullptr; item = item->next) {
            chosen.push_back(take_string(static_cast<char*>(item->data)));
        }
        g_slist_free(files);
    }
    release_later(std::move(pending->dialog));
    WebKitFileChooserRequest* request = pending->request.get();
    // WebKit's request has to end in either a selection or a cancel, so choosing nothing is passed
    // on as a cancel.
    if (chosen.empty()) return webkit_file_chooser_request_cancel(request);
    // The choice is taken whole or not at all: picking a text file together with a FIFO loads
    // neither, and the message names the first path that fails.
    for (const auto& path : chosen) {
        if (g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR) != FALSE) continue;
        webkit_file_chooser_request_cancel(request);
        // Told once the chooser has gone: a dialog shown while another is still closing leaves
        // the window without input.
        const std::string name = take_string(g_filename_display_basename(path.c_str()));
        const std::string message = "\u201C" + name + "\u201D cannot be loaded: it is not a regular file.";
        // Copied out of `pending`, which is freed when this function returns, before the idle task
        // runs.
        App* app = pending->app;
        std::shared_ptr<DialogSlot> slot = pending->slot;
        // The result is ignored on purpose: if another dialog has taken the slot in the meantime,
        // the message is dropped.
        auto tell = std::make_unique<std::function<void()>>([app, slot, message] {
            std::ignore = show_message_dialog(*app, *slot, message, GTK_MESSAGE_ERROR, false,
                                              app->context().package_info.name, nullptr);
        });
        // The low priority matters: release_later drops the old chooser at the default idle
        // priority, which the main loop serves first, so the message does not appear before that.
        g_idle_add_full(
            G_PRIORITY_LOW,
            [](gpointer task) {
                (*static_cast<std::function<void()>*>(task))();
                return G_SOURCE_REMOVE;
            },
            tell.release(),
            [](gpointer task) {
                std::unique_ptr<std::function<void()>>(static_cast<std::function<void()>*>(task));
            });
        return;
    }
    // WebKit expects a list that ends in null, hence the extra place. The pointers borrow from
    // `chosen`, which must stay unchanged until the call is over.
    std::vector<const char*> paths;
    paths.reserve(chosen.size() + 1);
    for (const auto& path : chosen) paths.push_back(path.c_str());
    paths.push_back(nullptr);
    webkit_file_chooser_request_select_files(request, paths.data());
}

// Returns TRUE on both paths, which tells WebKit that the request is dealt with and keeps its
// built-in chooser from opening.
gboolean run_page_chooser(WebKitWebView* /*view*/, WebKitFileChooserRequest* request, gpointer data) {
    const auto* chooser = static_cast<PageChooser*>(data);
    if (!chooser->slot->take()) {
        // The page's file input has no error text to receive, so a busy slot looks like a
        // cancelled choice.
        webkit_file_chooser_request_cancel(request);
        return TRUE;
    }
    auto dialog = GObjectPtr<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
        "Open File", main_window(*chooser->app), GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr));
    GtkFileChooser* files = GTK_FILE_CHOOSER(dialog.get());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
    gtk_file_chooser_set_select_multiple(files, webkit_file_chooser_request_get_select_multiple(request));
    // Null when the page's input names no accepted types; the chooser then shows everything.
    if (GtkFileFilter* filter = webkit_file_chooser_request_get_mime_types_filter(request)) {
        gtk_file_chooser_add_filter(files, filter);
    }
    gtk_file_chooser_set_current_folder(files, g_get_home_dir());
    GtkNativeDialog* key = GTK_NATIVE_DIALOG(dialog.get());
    // Built on the heap before the signal is connected, because its address is the signal's data
    // and must not change.
    auto pending = std::make_unique<PendingPageChoice>(
        PendingPageChoice{chooser->app,
                          chooser->slot,
                          GObjectPtr<WebKitFileChooserRequest>::ref(request),
                          std::move(dialog),
                          {}});
    pending->response = SignalConnection(
        key, g_signal_connect(key, "response", G_CALLBACK(answer_page_choice), pending.get()));
    // Either this or the response signal ends the request, and whichever comes first frees the
    // pending data.
    chooser->slot->closes_with([key, held = pending.get()] {
        gtk_native_dialog_hide(key);
        answer_page_choice(key, GTK_RESPONSE_CANCEL, held);
    });
    // Ownership now lies with the two hooks above; answer_page_choice takes it back.
    std::ignore = pending.release();
    gtk_native_dialog_show(key);
    return TRUE;
}

}  // namespace

// Splits a proposed path into a folder to start in and a file name. The folder is filled in only
// if it is absolute and `is_folder` accepts it; otherwise it stays empty and the caller picks one.
// The check comes in as a function, so the splitting itself does not touch the disk.
ProposedSave propose_save(std::string_view default_path,
                          const std::function<bool(const std::string&)>& is_folder) {
    const auto slash = default_path.rfind('/');
    const auto backslash = default_path.rfind('\\');
    // Accepts a Windows-style separator before the name: "/home/u\a.txt" gives "/home/u" and
    // "a.txt" if that folder exists. A backslash is also a legal character in a Linux file name,
    // so when the left part is no such folder the text is split at the slash instead.
    if (backslash != std::string_view::npos && (slash == std::string_view::npos || backslash > slash)) {
        std::string folder(default_path.substr(0, backslash));
        if (!folder.empty() && folder.front() == '/' && is_folder(folder)) {
            return {std::move(folder), std::string(default_path.substr(backslash + 1))};
        }
    }
    if (slash == std::string_view::npos) return {{}, std::string(default_path)};
    // For "/a.txt" the text before the slash is empty, so the root is named outright. The folder
    // thus has at least one character, which front() below relies on.
    std::string folder(slash == 0 ? std::string_view("/") : default_path.substr(0, slash));
    std::string name(default_path.substr(slash + 1));
    if (folder.front() == '/' && is_folder(folder)) return {std::move(folder), std::move(name)};
    // A relative or missing folder is dropped and the name kept: "sub/a.txt" gives just "a.txt".
    return {{}, std::move(name)};
}

// Builds the script that replaces the page's alert and confirm with the "message" command. Neither
// blocks: alert returns at once and logs a failure to the console, while confirm returns a
// promise, so the page has to await it and also sees a rejection, such as when another dialog is
// open. The enclosing function keeps the helpers out of the page's global names.
std::string dialog_page_script() {
    std::string script = "(() => {\nconst invoke = ";
    script += PAGE_INVOKE_FUNCTION_JS;
    script += R"JS(;
  const ask = (message, buttons) =>
    invoke("plugin:dialog|message", {
      message: message === undefined ? "" : String(message),
      kind: "info",
      buttons,
    }).then((answer) => answer === true);
  window.alert = (message) => {
    ask(message, "Ok").catch((error) => console.error(error));
  };
  window.confirm = (message) => ask(message, "OkCancel");
})();
)JS";
    return script;
}

// Wires the parts together. The one slot made here is shared by the board, the message command and
// the web view's hooks, which is what limits the program to one of these dialogs at a time; a new
// kind of dialog has to take the same slot.
Plugin make_dialog_plugin(std::shared_ptr<SaveChoices> choices, std::shared_ptr<DownloadPermit> permit) {
    Plugin plugin;
    plugin.name = "dialog";
    plugin.page_scripts.push_back(dialog_page_script());
    auto slot = std::make_shared<DialogSlot>();
    auto board = std::make_shared<ChooserBoard>(std::move(choices), std::move(permit), slot);
    plugin.on_ready = [slot](App& app) {
        WebviewWindow* window = app.window(MAIN_WINDOW);
        // Without a window or web view there is nothing to hook into, and that is not an error.
        if (window == nullptr || window->web_view() == nullptr) return ok_status();
        // Handed to the signal's closure, which frees it when the connection ends.
        auto chooser = std::make_unique<PageChooser>(PageChooser{&app, slot});
        g_signal_connect_data(
            window->web_view(), "run-file-chooser", G_CALLBACK(run_page_chooser), chooser.release(),
            [](gpointer data, GClosure*) { std::unique_ptr<PageChooser>(static_cast<PageChooser*>(data)); },
            G_CONNECT_DEFAULT);
        auto closing = std::make_unique<std::shared_ptr<DialogSlot>>(slot);
        // Once the page's process is gone nobody waits for the answer, so an open dialog is
        // closed; otherwise it would stay up and keep the slot taken.
        g_signal_connect_data(
            window->web_view(), "web-process-terminated",
            G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
                (*static_cast<std::shared_ptr<DialogSlot>*>(data))->close();
            }),
            closing.release(),
            [](gpointer data, GClosure*) {
                std::unique_ptr<std::shared_ptr<DialogSlot>>(static_cast<std::shared_ptr<DialogSlot>*>(data));
            },
            G_CONNECT_DEFAULT);
        return ok_status();
    };
    // The handler keeps the board alive through its shared pointer. Options are checked first, so
    // a faulty call is refused without taking the slot.
    plugin.commands["open"] = [board](CommandCall& call) {
        auto options = options_of(call.invocation);
        if (!options) return call.reply->reject(options.error());
        auto read = read_chooser_options(*options);
        if (!read) return call.reply->reject(read.error());
        board->show(call.app,
                    read->directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
                    *read, call.reply);
    };
    // Reads the same options as "open", but `directory` has no effect here and show() leaves
    // `multiple` out for a save.
    plugin.commands["save"] = [board](CommandCall& call) {
        auto options = options_of(call.invocation);
        if (!options) return call.reply->reject(options.error());
        auto read = read_chooser_options(*options);
        if (!read) return call.reply->reject(read.error());
        board->show(call.app, GTK_FILE_CHOOSER_ACTION_SAVE, *read, call.reply);
    };
    plugin.commands["message"] = [slot](CommandCall& call) { show_message(call.app, *slot, call); };
    return plugin;
}

}  // namespace vorntext::runtime
