#include "runtime/dialog.h"

#include <gtk/gtk.h>

#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "runtime/app.h"
#include "runtime/bridge.h"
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

bool flag_field(const Json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

ChooserOptions read_chooser_options(const Json& options) {
    ChooserOptions read;
    read.title = string_field(options, "title");
    read.default_path = string_field(options, "defaultPath");
    read.directory = flag_field(options, "directory");
    read.multiple = flag_field(options, "multiple");
    const auto filters = options.find("filters");
    if (filters != options.end() && filters->is_array()) {
        for (const auto& filter : *filters) {
            if (!filter.is_object()) continue;
            FileFilter one{string_field(filter, "name").value_or(""), {}};
            const auto extensions = filter.find("extensions");
            if (extensions != filter.end() && extensions->is_array()) {
                for (const auto& extension : *extensions) {
                    if (extension.is_string()) one.extensions.push_back(extension.get<std::string>());
                }
            }
            read.filters.push_back(std::move(one));
        }
    }
    return read;
}

Result<Json> options_of(const Invocation& invocation) {
    auto options = optional_object_arg(invocation, "options");
    if (!options) return Error{options.error()};
    return options->value_or(Json::object());
}

bool is_folder(const std::string& path) { return g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) != FALSE; }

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

// File choosers waiting for the user, and where their answers go.
class ChooserBoard {
public:
    explicit ChooserBoard(std::shared_ptr<SaveChoices> choices) : choices_(std::move(choices)) {}

    void show(App& app, GtkFileChooserAction action, const ChooserOptions& options, ReplyPtr reply) {
        const bool save = action == GTK_FILE_CHOOSER_ACTION_SAVE;
        const std::string title = options.title.value_or(default_title(action));
        auto dialog = GObjectPtr<GtkFileChooserNative>::adopt(
            gtk_file_chooser_native_new(title.c_str(), main_window(app), action, nullptr, nullptr));
        GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog.get());
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
        gtk_file_chooser_set_select_multiple(chooser, options.multiple && !save ? TRUE : FALSE);
        if (save) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
        for (const auto& filter : options.filters) {
            GtkFileFilter* gtk_filter = gtk_file_filter_new();  // floating: the chooser takes it
            gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
            for (const auto& extension : filter.extensions) {
                gtk_file_filter_add_pattern(gtk_filter, ("*." + extension).c_str());
            }
            gtk_file_chooser_add_filter(chooser, gtk_filter);
        }
        // Without a folder of its own the chooser opens on "Recent", where a typed path is not
        // accepted; start from the home folder as the desktop's own dialogs do.
        gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
        if (options.default_path && !save && is_folder(*options.default_path)) {
            gtk_file_chooser_set_current_folder(chooser, options.default_path->c_str());
        } else if (options.default_path) {
            const ProposedSave start = propose_save(*options.default_path, is_folder);
            if (!start.folder.empty()) gtk_file_chooser_set_current_folder(chooser, start.folder.c_str());
            if (save && !start.name.empty()) gtk_file_chooser_set_current_name(chooser, start.name.c_str());
        }

        GtkNativeDialog* key = GTK_NATIVE_DIALOG(dialog.get());
        Waiting waiting{std::move(dialog), std::move(reply), save, options.multiple && !save, {}};
        waiting.response =
            SignalConnection(key, g_signal_connect(key, "response", G_CALLBACK(on_response), this));
        waiting_.emplace(key, std::move(waiting));
        gtk_native_dialog_show(key);
    }

private:
    struct Waiting {
        GObjectPtr<GtkFileChooserNative> dialog;
        ReplyPtr reply;
        bool save;
        bool multiple;
        SignalConnection response;
    };

    static void on_response(GtkNativeDialog* dialog, gint response, gpointer self) {
        static_cast<ChooserBoard*>(self)->answer(dialog, response);
    }

    void answer(GtkNativeDialog* key, gint response) {
        const auto found = waiting_.find(key);
        if (found == waiting_.end()) return;
        Waiting waiting = std::move(found->second);
        waiting_.erase(found);
        waiting.response.disconnect();

        GtkFileChooser* chooser = GTK_FILE_CHOOSER(waiting.dialog.get());
        Json answer = nullptr;
        if (response == GTK_RESPONSE_ACCEPT) {
            if (waiting.multiple) {
                answer = Json::array();
                GSList* files = gtk_file_chooser_get_filenames(chooser);
                for (GSList* item = files; item != nullptr; item = item->next) {
                    answer.push_back(take_string(static_cast<char*>(item->data)));
                }
                g_slist_free(files);
            } else {
                std::string path = take_string(gtk_file_chooser_get_filename(chooser));
                if (waiting.save) choices_->admit(path);
                answer = path.empty() ? Json(nullptr) : Json(std::move(path));
            }
        }
        waiting.reply->resolve(std::move(answer));
        // The dialog is still emitting this signal: let it go once the emission is over.
        auto later = std::make_unique<GObjectPtr<GtkFileChooserNative>>(std::move(waiting.dialog));
        g_idle_add_full(
            G_PRIORITY_DEFAULT_IDLE, [](gpointer) { return G_SOURCE_REMOVE; }, later.release(),
            [](gpointer held) {
                std::unique_ptr<GObjectPtr<GtkFileChooserNative>>(
                    static_cast<GObjectPtr<GtkFileChooserNative>*>(held));
            });
    }

    std::shared_ptr<SaveChoices> choices_;
    std::map<GtkNativeDialog*, Waiting> waiting_;
};

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
    const auto* reply = static_cast<ReplyPtr*>(data);
    (*reply)->resolve(response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES);
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

void show_message(App& app, CommandCall& call) {
    auto message = string_arg(call.invocation, "message");
    if (!message) return call.reply->reject(message.error());
    auto title = optional_string_arg(call.invocation, "title");
    if (!title) return call.reply->reject(title.error());
    auto kind = optional_string_arg(call.invocation, "kind");
    if (!kind) return call.reply->reject(kind.error());
    auto buttons = optional_string_arg(call.invocation, "buttons");
    if (!buttons) return call.reply->reject(buttons.error());

    GtkMessageType type = GTK_MESSAGE_INFO;
    if (*kind == std::optional<std::string>("warning")) type = GTK_MESSAGE_WARNING;
    if (*kind == std::optional<std::string>("error")) type = GTK_MESSAGE_ERROR;
    const bool ok_cancel = *buttons == std::optional<std::string>("OkCancel");

    GtkWidget* dialog = gtk_message_dialog_new(
        main_window(app), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        type, ok_cancel ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK, "%s", message->c_str());
    // Enter answers OK, as in a browser's own alert and confirm.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    if (GtkWidget* ok = gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK)) {
        gtk_widget_grab_focus(ok);
    }
    const std::string shown_title = title->value_or(app.context().package_info.name);
    gtk_window_set_title(GTK_WINDOW(dialog), shown_title.c_str());
    auto reply = std::make_unique<ReplyPtr>(call.reply);
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(on_message_response), reply.release(),
        [](gpointer data, GClosure*) { std::unique_ptr<ReplyPtr>(static_cast<ReplyPtr*>(data)); },
        G_CONNECT_DEFAULT);
    gtk_widget_show(dialog);
}

}  // namespace

ProposedSave propose_save(std::string_view default_path,
                          const std::function<bool(const std::string&)>& is_folder) {
    const auto slash = default_path.rfind('/');
    const auto backslash = default_path.rfind('\\');
    if (backslash != std::string_view::npos && (slash == std::string_view::npos || backslash > slash)) {
        std::string folder(default_path.substr(0, backslash));
        if (!folder.empty() && folder.front() == '/' && is_folder(folder)) {
            return {std::move(folder), std::string(default_path.substr(backslash + 1))};
        }
    }
    if (slash == std::string_view::npos) return {{}, std::string(default_path)};
    std::string folder(slash == 0 ? std::string_view("/") : default_path.substr(0, slash));
    std::string name(default_path.substr(slash + 1));
    if (folder.front() == '/' && is_folder(folder)) return {std::move(folder), std::move(name)};
    return {{}, std::move(name)};
}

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

Plugin make_dialog_plugin(std::shared_ptr<SaveChoices> choices) {
    Plugin plugin;
    plugin.name = "dialog";
    plugin.page_scripts.push_back(dialog_page_script());
    auto board = std::make_shared<ChooserBoard>(std::move(choices));
    plugin.commands["open"] = [board](CommandCall& call) {
        auto options = options_of(call.invocation);
        if (!options) return call.reply->reject(options.error());
        const ChooserOptions read = read_chooser_options(*options);
        board->show(call.app,
                    read.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
                    read, call.reply);
    };
    plugin.commands["save"] = [board](CommandCall& call) {
        auto options = options_of(call.invocation);
        if (!options) return call.reply->reject(options.error());
        board->show(call.app, GTK_FILE_CHOOSER_ACTION_SAVE, read_chooser_options(*options), call.reply);
    };
    plugin.commands["message"] = [](CommandCall& call) { show_message(call.app, call); };
    return plugin;
}

}  // namespace vorntext::runtime
