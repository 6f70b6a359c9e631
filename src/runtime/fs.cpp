#include "runtime/fs.h"

#include <glib.h>

#include <filesystem>
#include <system_error>
#include <utility>

#include "runtime/bridge.h"
#include "runtime/gobject.h"
#include "runtime/permission_authority.h"

namespace vorntext::runtime {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string in_quotes(std::string_view path) { return "\"" + std::string(path) + "\""; }

Json entry_json(const std::filesystem::directory_entry& entry, std::error_code& error) {
    const auto status = entry.symlink_status(error);
    return Json{{"name", entry.path().filename().string()},
                {"isDirectory", std::filesystem::is_directory(status)},
                {"isFile", std::filesystem::is_regular_file(status)},
                {"isSymlink", std::filesystem::is_symlink(status)}};
}

bool admitted_by_scope(const CommandCall& call, const std::string& path) {
    return scope_admits(call.scope_allow, call.scope_deny, ScopeKind::path_glob, path);
}

}  // namespace

Result<std::string> percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        const int high = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
        if (high < 0 || low < 0) return make_error("The path header is not percent-encoded text");
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    if (out.find('\0') != std::string::npos) return make_error("The path holds a NUL character");
    return out;
}

Result<std::string> write_target(const std::map<std::string, std::string>& headers) {
    const auto found = headers.find("path");
    if (found == headers.end()) return make_error("The header \"path\" with the file to write is missing");
    auto path = percent_decode(found->second);
    if (!path) return path;
    if (path->empty()) return make_error("The path to write is empty");
    return path;
}

Result<Json> read_folder(const std::string& path) {
    std::error_code error;
    std::filesystem::directory_iterator entries(path, error);
    if (error) return make_error("Failed to read folder " + in_quotes(path) + ": " + error.message());
    Json listing = Json::array();
    for (const std::filesystem::directory_iterator end; entries != end; entries.increment(error)) {
        if (error) break;
        Json entry = entry_json(*entries, error);
        if (error) break;
        listing.push_back(std::move(entry));
    }
    if (error) return make_error("Failed to read folder " + in_quotes(path) + ": " + error.message());
    return listing;
}

Status write_file_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    GErrorPtr error;
    // Written beside the target and renamed over it, so a failed write never leaves half a file.
    if (g_file_set_contents_full(path.c_str(), reinterpret_cast<const gchar*>(bytes.data()),
                                 static_cast<gssize>(bytes.size()), G_FILE_SET_CONTENTS_CONSISTENT, 0666,
                                 error.out()) == FALSE) {
        return make_error("Failed to write " + in_quotes(path) + ": " + error.message());
    }
    return ok_status();
}

Plugin make_fs_plugin(const std::shared_ptr<const SaveChoices>& choices) {
    Plugin plugin;
    plugin.name = "fs";
    plugin.commands["read_dir"] = [](CommandCall& call) {
        auto path = string_arg(call.invocation, "path");
        if (!path) return call.reply->reject(path.error());
        if (!admitted_by_scope(call, *path))
            return call.reply->reject("Not allowed to read " + in_quotes(*path));
        auto listing = read_folder(*path);
        if (!listing) return call.reply->reject(listing.error());
        call.reply->resolve(std::move(*listing));
    };
    plugin.commands["write_text_file"] = [choices](CommandCall& call) {
        auto path = write_target(call.invocation.headers);
        if (!path) return call.reply->reject(path.error());
        if (!choices->admits(*path)) {
            return call.reply->reject("Not allowed to write " + in_quotes(*path) +
                                      ": only a file chosen in the save dialog is written");
        }
        auto written = write_file_bytes(*path, call.invocation.body);
        if (!written) return call.reply->reject(written.error());
        call.reply->resolve(nullptr);
    };
    plugin.commands["exists"] = [choices](CommandCall& call) {
        auto path = string_arg(call.invocation, "path");
        if (!path) return call.reply->reject(path.error());
        if (!admitted_by_scope(call, *path) && !choices->admits(*path)) {
            return call.reply->reject("Not allowed to look at " + in_quotes(*path));
        }
        std::error_code error;
        const bool found = std::filesystem::exists(std::filesystem::symlink_status(*path, error));
        call.reply->resolve(found);
    };
    return plugin;
}

}  // namespace vorntext::runtime
