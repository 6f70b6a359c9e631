/*
 * Manages a login item: a desktop entry in the user's autostart folder, reached through the plugin
 * commands enable, disable and is_enabled. Enabling finds the running executable, builds the entry
 * text with two layers of escaping and writes the file; disabling deletes it; the query reads it
 * back. No state is kept in memory, so the file alone decides the answer. All three commands
 * derive its path from the product name, so an entry written under a different name is not found.
 */
#include "runtime/autostart.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "runtime/app.h"
#include "runtime/gobject.h"

namespace vorntext::runtime {
namespace {

// Characters that make an argument need quotes in an Exec line.
constexpr std::string_view EXEC_RESERVED = " \t\n\"'\\><~|&;$*?#()`";

// Quotes one argument for an Exec line. An empty argument needs quotes too, or it would vanish
// between the spaces.
std::string quote_exec_argument(std::string_view arg, bool always) {
    const bool needs_quotes =
        always || arg.empty() || arg.find_first_of(EXEC_RESERVED) != std::string_view::npos;
    std::string out;
    if (needs_quotes) out += '"';
    for (const char c : arg) {
        // A single percent sign starts a field code in Exec, so it is doubled whether or not the
        // argument is quoted: 100% becomes 100%%.
        if (c == '%') {
            out += "%%";
            continue;
        }
        // Inside double quotes these four characters keep a special meaning and need a backslash.
        // The other reserved ones are covered by the quotes alone.
        if (needs_quotes && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        out += c;
    }
    if (needs_quotes) out += '"';
    return out;
}

// The string escapes of a desktop entry value, applied after the Exec quoting.
std::string escape_entry_string(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case ' ':
                // Only a space at the very start is escaped, because a reader of the entry strips
                // blanks after the equals sign.
                out += i == 0 ? "\\s" : " ";
                break;
            default:
                out += c;
        }
    }
    return out;
}

Result<std::string> own_executable() {
    std::error_code error;
    // The kernel's link names the running binary itself, independent of the working directory and
    // of how the program was called.
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return make_error("cannot find this program's executable: " + error.message());
    return path.string();
}

std::string product_name(App& app) { return app.context().package_info.name; }

Status write_entry(const std::string& path, const std::string& text) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    // Folders that exist already are fine and keep their mode; 0700 applies just to those created
    // here.
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
        return make_error("cannot create " + folder + ": " + std::strerror(errno));
    }
    GErrorPtr error;
    // GLib writes a temporary file and renames it over the target, so an earlier entry is replaced
    // whole, including a Hidden line a desktop may have added.
    if (!g_file_set_contents(path.c_str(), text.c_str(), static_cast<gssize>(text.size()), error.out())) {
        return make_error("cannot write the login item: " + error.message());
    }
    return ok_status();
}

Status remove_entry(const std::string& path) {
    // A file that is already gone counts as removed, so disabling twice succeeds.
    if (g_remove(path.c_str()) != 0 && errno != ENOENT) {
        return make_error("cannot remove the login item: " + std::string(std::strerror(errno)));
    }
    return ok_status();
}

Result<bool> entry_enabled(const std::string& path) {
    gchar* contents = nullptr;
    gsize length = 0;
    GErrorPtr error;
    if (!g_file_get_contents(path.c_str(), &contents, &length, error.out())) {
        // No file simply means not enabled; other read failures are reported as errors.
        if (g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT)) return false;
        return make_error("cannot read the login item: " + error.message());
    }
    // Takes over the buffer GLib allocated, which frees it once the text has been judged.
    const GCharPtr owned(contents);
    return autostart_entry_enabled(std::string_view(owned.get(), length));
}

}  // namespace

std::string autostart_exec_value(std::string_view executable, const std::vector<std::string>& args) {
    std::string line = quote_exec_argument(executable, true);
    for (const auto& arg : args) {
        line += ' ';
        line += quote_exec_argument(arg, false);
    }
    // The order matters: Exec quoting first, then the string escapes over the whole line, as a
    // reader undoes them in reverse. The argument a$b becomes "a\$b" in quotes, then "a\\$b" in
    // the file.
    return escape_entry_string(line);
}

std::string autostart_entry_text(std::string_view name, std::string_view icon, std::string_view executable,
                                 const std::vector<std::string>& args) {
    std::string text = "[Desktop Entry]\nType=Application\nName=";
    text += escape_entry_string(name);
    text += "\nIcon=";
    text += escape_entry_string(icon);
    // Desktops skip an entry whose TryExec names no executable file: once the program is
    // removed, its entry (which stays in the user's home) starts nothing at login.
    text += "\nTryExec=";
    // TryExec holds a plain path and not a command line, so it gets the string escapes but neither
    // quotes nor doubled percent signs.
    text += escape_entry_string(executable);
    text += "\nExec=";
    text += autostart_exec_value(executable, args);
    text += '\n';
    return text;
}

bool autostart_entry_enabled(std::string_view entry_text) {
    const GKeyFilePtr keys(g_key_file_new());
    if (!g_key_file_load_from_data(keys.get(), entry_text.data(), entry_text.size(), G_KEY_FILE_NONE,
                                   nullptr)) {
        // Text that does not parse counts as enabled, since the file exists and nothing readable
        // in it says otherwise.
        return true;
    }
    GErrorPtr error;
    const gboolean hidden = g_key_file_get_boolean(keys.get(), "Desktop Entry", "Hidden", error.out());
    // A missing or malformed Hidden key sets the error and also counts as enabled. Just a readable
    // Hidden=true turns the entry off.
    return error || hidden == FALSE;
}

std::string autostart_entry_path(std::string_view name) {
    std::string path = g_get_user_config_dir();
    path += "/autostart/";
    path += name;
    path += ".desktop";
    return path;
}

Plugin make_autostart_plugin(std::vector<std::string> args) {
    Plugin plugin;
    plugin.name = "autostart";
    // The arguments move into the handler and live as long as it does, so each enable writes the
    // same list. The executable path is looked up anew each time, so enabling again after the
    // program has moved refreshes the entry.
    plugin.commands["enable"] = [args = std::move(args)](CommandCall& call) {
        auto executable = own_executable();
        if (!executable) return call.reply->reject(executable.error());
        const std::string name = product_name(call.app);
        // The entry's icon is given by name, using the configuration's identifier, and not as a
        // file path.
        const std::string& icon = call.app.context().configuration.identifier;
        auto written =
            write_entry(autostart_entry_path(name), autostart_entry_text(name, icon, *executable, args));
        if (!written) return call.reply->reject(written.error());
        call.reply->resolve(nullptr);
    };
    plugin.commands["disable"] = [](CommandCall& call) {
        auto removed = remove_entry(autostart_entry_path(product_name(call.app)));
        if (!removed) return call.reply->reject(removed.error());
        call.reply->resolve(nullptr);
    };
    plugin.commands["is_enabled"] = [](CommandCall& call) {
        auto enabled = entry_enabled(autostart_entry_path(product_name(call.app)));
        if (!enabled) return call.reply->reject(enabled.error());
        call.reply->resolve(*enabled);
    };
    return plugin;
}

}  // namespace vorntext::runtime
