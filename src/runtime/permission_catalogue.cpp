/*
 * Builds the catalogue of named permissions from fixed tables and expands an identifier into the
 * permissions behind it. Each table row becomes one facility: an allow and deny pair for each
 * command, then the exceptions, then for "fs" the named sets. Sets and defaults refer to their
 * members by name only, and resolve follows those names when asked, into other facilities too
 * where a member names another's default. The functions at the end turn a facility key and a
 * command into the name used on the bridge.
 */
#include "runtime/permission_catalogue.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace vorntext::runtime {
namespace {

// One row of the table that build turns into a facility. The views are not copied here, so they
// must point at text that lasts, as the literals below do.
struct FacilitySource {
    // The name the facility is looked up by; those under "core" carry the prefix, as in
    // "core:window".
    std::string_view key;
    // Each command has its pair of permissions "allow-<command>" and "deny-<command>".
    std::vector<std::string_view> commands;
    // What "default" expands to: permission or set names of this facility, or "<facility>:default"
    // for the default of another. An empty list makes a default that grants nothing.
    std::vector<std::string_view> default_members;
};

// In key order, as the catalogue is built.
const std::vector<FacilitySource>& facility_sources() {
    // Commands are spelled with underscores and permissions with hyphens, so "is_enabled" goes
    // with "allow-is-enabled". A default member that matches no name is skipped without an error
    // when resolved, so a misspelled one silently grants nothing.
    static const std::vector<FacilitySource> sources{
        {"autostart",
         {"disable", "enable", "is_enabled"},
         {"allow-enable", "allow-disable", "allow-is-enabled"}},
        {"clipboard-manager",
         {"clear", "read_image", "read_text", "write_html", "write_image", "write_text"},
         {}},
        {"core",
         {},
         {"core:path:default", "core:event:default", "core:window:default", "core:webview:default",
          "core:app:default", "core:image:default", "core:resources:default", "core:menu:default",
          "core:tray:default"}},
        {"core:app",
         {"app_hide", "app_show", "bundle_type", "default_window_icon", "fetch_data_store_identifiers",
          "identifier", "name", "register_listener", "remove_data_store", "remove_listener", "set_app_theme",
          "set_dock_visibility", "supports_multiple_windows", "toolkit_version", "version"},
         {"allow-version", "allow-name", "allow-toolkit-version", "allow-identifier", "allow-bundle-type",
          "allow-register-listener", "allow-remove-listener", "allow-supports-multiple-windows"}},
        {"core:event",
         {"emit", "emit_to", "listen", "unlisten"},
         {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},
        {"core:image",
         {"from_bytes", "from_path", "new", "rgba", "size"},
         {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"}},
        {"core:menu",
         {"append",
          "create_default",
          "get",
          "insert",
          "is_checked",
          "is_enabled",
          "items",
          "new",
          "popup",
          "prepend",
          "remove",
          "remove_at",
          "set_accelerator",
          "set_as_app_menu",
          "set_as_help_menu_for_nsapp",
          "set_as_window_menu",
          "set_as_windows_menu_for_nsapp",
          "set_checked",
          "set_enabled",
          "set_icon",
          "set_text",
          "text"},
         {"allow-new",
          "allow-append",
          "allow-prepend",
          "allow-insert",
          "allow-remove",
          "allow-remove-at",
          "allow-items",
          "allow-get",
          "allow-popup",
          "allow-create-default",
          "allow-set-as-app-menu",
          "allow-set-as-window-menu",
          "allow-text",
          "allow-set-text",
          "allow-is-enabled",
          "allow-set-enabled",
          "allow-set-accelerator",
          "allow-set-as-windows-menu-for-nsapp",
          "allow-set-as-help-menu-for-nsapp",
          "allow-is-checked",
          "allow-set-checked",
          "allow-set-icon"}},
        {"core:path",
         {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
          "resolve_directory"},
         {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join", "allow-dirname",
          "allow-extname", "allow-basename", "allow-is-absolute"}},
        {"core:resources", {"close"}, {"allow-close"}},
        {"core:tray",
         {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
          "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
          "set_visible"},
         {"allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu",
          "allow-set-tooltip", "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path",
          "allow-set-icon-as-template", "allow-set-icon-with-as-template",
          "allow-set-show-menu-on-left-click"}},
        {"core:webview",
         {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
          "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize",
          "set_webview_background_color", "set_webview_focus", "set_webview_position", "set_webview_size",
          "set_webview_zoom", "webview_close", "webview_hide", "webview_position", "webview_show",
          "webview_size"},
         {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
          "allow-internal-toggle-devtools"}},
        {"core:window",
         {"activity_name",
          "available_monitors",
          "center",
          "close",
          "create",
          "current_monitor",
          "cursor_position",
          "destroy",
          "get_all_windows",
          "hide",
          "inner_position",
          "inner_size",
          "internal_toggle_maximize",
          "is_always_on_top",
          "is_closable",
          "is_decorated",
          "is_enabled",
          "is_focused",
          "is_fullscreen",
          "is_maximizable",
          "is_maximized",
          "is_minimizable",
          "is_minimized",
          "is_resizable",
          "is_visible",
          "maximize",
          "minimize",
          "monitor_from_point",
          "outer_position",
          "outer_size",
          "primary_monitor",
          "request_user_attention",
          "scale_factor",
          "scene_identifier",
          "set_always_on_bottom",
          "set_always_on_top",
          "set_background_color",
          "set_badge_count",
          "set_badge_label",
          "set_closable",
          "set_content_protected",
          "set_cursor_grab",
          "set_cursor_icon",
          "set_cursor_position",
          "set_cursor_visible",
          "set_decorations",
          "set_effects",
          "set_enabled",
          "set_focus",
          "set_focusable",
          "set_fullscreen",
          "set_icon",
          "set_ignore_cursor_events",
          "set_max_size",
          "set_maximizable",
          "set_min_size",
          "set_minimizable",
          "set_overlay_icon",
          "set_position",
          "set_progress_bar",
          "set_resizable",
          "set_shadow",
          "set_simple_fullscreen",
          "set_size",
          "set_size_constraints",
          "set_skip_taskbar",
          "set_theme",
          "set_title",
          "set_title_bar_style",
          "set_visible_on_all_workspaces",
          "show",
          "start_dragging",
          "start_resize_dragging",
          "theme",
          "title",
          "toggle_maximize",
          "unmaximize",
          "unminimize"},
         {"allow-get-all-windows",    "allow-scale-factor",
          "allow-inner-position",     "allow-outer-position",
          "allow-inner-size",         "allow-outer-size",
          "allow-is-fullscreen",      "allow-is-minimized",
          "allow-is-maximized",       "allow-is-focused",
          "allow-is-decorated",       "allow-is-resizable",
          "allow-is-maximizable",     "allow-is-minimizable",
          "allow-is-closable",        "allow-is-visible",
          "allow-is-enabled",         "allow-title",
          "allow-current-monitor",    "allow-primary-monitor",
          "allow-monitor-from-point", "allow-available-monitors",
          "allow-cursor-position",    "allow-theme",
          "allow-is-always-on-top",   "allow-activity-name",
          "allow-scene-identifier",   "allow-internal-toggle-maximize"}},
        {"dialog", {"message", "open", "save"}, {"allow-message", "allow-save", "allow-open"}},
        {"fs",
         {"copy_file",
          "create",
          "exists",
          "fstat",
          "ftruncate",
          "lstat",
          "mkdir",
          "open",
          "read",
          "read_dir",
          "read_file",
          "read_text_file",
          "read_text_file_lines",
          "read_text_file_lines_next",
          "remove",
          "rename",
          "seek",
          "size",
          "start_accessing_security_scoped_resource",
          "stat",
          "stop_accessing_security_scoped_resource",
          "truncate",
          "unwatch",
          "watch",
          "write",
          "write_file",
          "write_text_file"},
         {"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"}},
        {"global-shortcut",
         {"is_registered", "register", "register_all", "unregister", "unregister_all"},
         {}},
        {"notification",
         {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
          "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
          "register_action_types", "register_listener", "remove_active", "request_permission", "show"},
         {"allow-is-permission-granted", "allow-request-permission", "allow-notify",
          "allow-register-action-types", "allow-register-listener", "allow-cancel", "allow-get-pending",
          "allow-remove-active", "allow-get-active", "allow-check-permissions", "allow-show", "allow-batch",
          "allow-list-channels", "allow-delete-channel", "allow-create-channel", "allow-permission-state"}},
        {"opener",
         {"open_path", "open_url", "reveal_item_in_dir"},
         {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}},
        {"shell", {"execute", "kill", "open", "spawn", "stdin_write"}, {"allow-open"}},
    };
    return sources;
}

// The base directories of the file-system scopes; "app" stands for the five application ones.
constexpr std::array<std::string_view, 25> fs_base_directories{
    "app",     "appcache", "appconfig", "appdata", "applocaldata", "applog",   "audio",
    "cache",   "config",   "data",      "desktop", "document",     "download", "exe",
    "font",    "home",     "localdata", "log",     "picture",      "public",   "resource",
    "runtime", "temp",     "template",  "video"};

// These must match what directory_variables makes of the single names: "appconfig" gives
// "$APPCONFIG", the first entry here.
constexpr std::array<std::string_view, 5> app_directory_variables{"$APPCONFIG", "$APPDATA", "$APPLOCALDATA",
                                                                  "$APPCACHE", "$APPLOG"};

// A file-system permission that allows several commands under one name.
struct GroupSource {
    // Used as it stands, without an "allow-" prefix; the sets name these groups by it.
    std::string_view identifier;
    // Command names with underscores, copied unchecked into the permission.
    std::vector<std::string_view> allowed;
};

// Each group spells out its commands in full even where one contains another: "write-all" is
// "write-files" plus mkdir, and "read-meta" is "read-dirs" plus size. A new file-system command
// therefore has to be added to each group that should allow it.
const std::vector<GroupSource>& fs_groups() {
    static const std::vector<GroupSource> groups{
        {"read-all",
         {"read_dir", "read_file", "read", "open", "read_text_file", "read_text_file_lines",
          "read_text_file_lines_next", "seek", "stat", "lstat", "fstat", "exists", "watch", "unwatch"}},
        {"read-dirs", {"read_dir", "stat", "lstat", "fstat", "exists"}},
        {"read-files",
         {"read_file", "read", "open", "read_text_file", "read_text_file_lines", "read_text_file_lines_next",
          "seek", "stat", "lstat", "fstat", "exists"}},
        {"read-meta", {"read_dir", "stat", "lstat", "fstat", "exists", "size"}},
        {"write-all",
         {"mkdir", "create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write", "write_file",
          "write_text_file"}},
        {"write-files",
         {"create", "copy_file", "remove", "rename", "truncate", "ftruncate", "write", "write_file",
          "write_text_file"}},
        // The two scope entries stand among the commands as stored; they name no command.
        {"create-app-specific-dirs", {"mkdir", "scope-app-index"}},
        {"read-app-specific-dirs-recursive",
         {"read_dir", "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next",
          "exists", "scope-app-recursive"}},
    };
    return groups;
}

// Copies the table's views into strings that the catalogue owns.
std::vector<std::string> strings(const std::vector<std::string_view>& views) {
    return {views.begin(), views.end()};
}

// Turns a command into its part of a permission name, "read_text_file" into "read-text-file". Two
// commands that differ only in "_" and "-" would end up with the same permission names.
std::string hyphenated(std::string_view command) {
    std::string identifier(command);
    std::replace(identifier.begin(), identifier.end(), '_', '-');
    return identifier;
}

// This and the next two helpers fill PermissionEntry by position. The allowed and denied commands
// are both lists of strings side by side, so swapping them would still compile and turn a
// permission into its opposite.
PermissionEntry allowing(std::string identifier, std::vector<std::string> commands) {
    return PermissionEntry{std::move(identifier), std::move(commands), {}, std::nullopt, std::nullopt};
}

PermissionEntry denying(std::string identifier, std::vector<std::string> commands) {
    return PermissionEntry{std::move(identifier), {}, std::move(commands), std::nullopt, std::nullopt};
}

// A permission that names no command and only brings allow values for a scope.
PermissionEntry scoped(std::string identifier, std::vector<Json> allow) {
    return PermissionEntry{std::move(identifier), {}, {}, std::move(allow), std::nullopt};
}

// The shape that scope_admits reads for ScopeKind::path_glob: an object with the pattern under
// "path".
Json path_value(std::string path) { return Json{{"path", std::move(path)}}; }

// The variables a directory name stands for: "home" gives just "$HOME", while "app" gives five.
// They stay as text here and are not expanded.
std::vector<std::string> directory_variables(std::string_view directory) {
    if (directory == "app") return {app_directory_variables.begin(), app_directory_variables.end()};
    std::string variable = "$";
    // toupper needs a value in the range of unsigned char, and a plain char may be negative.
    for (const char c : directory) variable += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return {variable};
}

// The permissions of one facility beyond, or in place of, its plain pairs.
void add_exceptions(std::string_view key, std::vector<PermissionEntry>& permissions) {
    // Overwrites the entry of the same identifier or adds a new one, so identifiers stay unique.
    // The facility's plain pairs must already be in the list, or there would be nothing to
    // overwrite and the pair would follow as a duplicate.
    const auto replace = [&permissions](PermissionEntry entry) {
        for (PermissionEntry& existing : permissions) {
            if (existing.identifier == entry.identifier) {
                existing = std::move(entry);
                return;
            }
        }
        permissions.push_back(std::move(entry));
    };
    if (key == "dialog") {
        // The table has no ask or confirm command for "dialog"; these names all act on message.
        // Denying "ask" therefore denies message as a whole, confirm included.
        replace(allowing("allow-ask", {"message"}));
        replace(allowing("allow-confirm", {"message"}));
        replace(denying("deny-ask", {"message"}));
        replace(denying("deny-confirm", {"message"}));
    } else if (key == "opener") {
        // It carries URL patterns and no command, so the opener's default lists it next to
        // "allow-open-url", which carries the command and no patterns.
        replace(scoped("allow-default-urls", {Json{{"url", "mailto:*"}}, Json{{"url", "tel:*"}},
                                              Json{{"url", "http://*"}}, Json{{"url", "https://*"}}}));
    } else if (key == "fs") {
        // Takes the place of the plain pair's entry, so that whoever may start reading lines may
        // also fetch the next ones. The deny entries of both commands stay as the pairs made them.
        replace(
            allowing("allow-read-text-file-lines", {"read_text_file_lines", "read_text_file_lines_next"}));
        // Also overrides a plain entry: the one name now allows open and write along with
        // write_file.
        replace(allowing("allow-write-file", {"write_file", "open", "write"}));
        replace(allowing("deny-webview-data-linux", {}));
        replace(allowing("deny-webview-data-windows", {}));
        for (const GroupSource& group : fs_groups()) {
            // No group shares its name with an "allow-" or "deny-" pair, so these are added rather
            // than replaced.
            replace(allowing(std::string(group.identifier), strings(group.allowed)));
        }
        replace(allowing("scope", {}));
        // Three scopes for each of the 25 names, 75 in all.
        for (const std::string_view directory : fs_base_directories) {
            std::vector<Json> in_folder;
            std::vector<Json> index;
            std::vector<Json> recursive;
            for (const std::string& variable : directory_variables(directory)) {
                in_folder.push_back(path_value(variable));
                in_folder.push_back(path_value(variable + "/*"));
                index.push_back(path_value(variable));
                recursive.push_back(path_value(variable));
                recursive.push_back(path_value(variable + "/**"));
            }
            // fs_sets builds the same names on its own; a change of spelling here must be made
            // there too.
            const std::string base = "scope-" + std::string(directory);
            replace(scoped(base, std::move(in_folder)));
            replace(scoped(base + "-index", std::move(index)));
            replace(scoped(base + "-recursive", std::move(recursive)));
        }
    }
}

// Ready-made pairs of a command group and a directory scope, six for each directory.
// "allow-home-read" holds "read-all" and "scope-home", so it brings both the commands and the
// paths they may touch. With "deny-default" that makes 151 sets for 25 directories.
std::vector<PermissionSetEntry> fs_sets() {
    std::vector<PermissionSetEntry> sets;
    for (const std::string_view directory : fs_base_directories) {
        const std::string dir(directory);
        const std::string scope = "scope-" + dir;
        sets.push_back({"allow-" + dir + "-read", "", {"read-all", scope}});
        sets.push_back({"allow-" + dir + "-read-recursive", "", {"read-all", scope + "-recursive"}});
        sets.push_back({"allow-" + dir + "-write", "", {"write-all", scope}});
        sets.push_back({"allow-" + dir + "-write-recursive", "", {"write-all", scope + "-recursive"}});
        sets.push_back({"allow-" + dir + "-meta", "", {"read-meta", scope + "-index"}});
        sets.push_back({"allow-" + dir + "-meta-recursive", "", {"read-meta", scope + "-recursive"}});
    }
    sets.push_back({"deny-default", "", {"deny-webview-data-linux", "deny-webview-data-windows"}});
    return sets;
}

// Makes one facility from its row. The order matters: pairs first, then the exceptions that
// overwrite some of them, and sorting only once the list is complete.
FacilityPermissions build_facility(const FacilitySource& source) {
    FacilityPermissions facility;
    facility.default_set = PermissionSetEntry{"default", "", strings(source.default_members)};

    std::vector<PermissionEntry> permissions;
    for (const std::string_view command : source.commands) {
        const std::string identifier = hyphenated(command);
        // The identifier has hyphens, but the command keeps its underscores, since that is the
        // name a call arrives with.
        permissions.push_back(allowing("allow-" + identifier, {std::string(command)}));
        permissions.push_back(denying("deny-" + identifier, {std::string(command)}));
    }
    // Does nothing for facilities other than "dialog", "opener" and "fs".
    add_exceptions(source.key, permissions);
    std::sort(permissions.begin(), permissions.end(),
              [](const PermissionEntry& a, const PermissionEntry& b) { return a.identifier < b.identifier; });
    for (PermissionEntry& permission : permissions) {
        // The key is a copy, because the entry is moved away in the next line and keeps its own
        // identifier.
        std::string identifier = permission.identifier;
        facility.permissions.emplace(std::move(identifier), std::move(permission));
    }

    // Other facilities have no named sets, just their default.
    if (source.key == "fs") {
        std::vector<PermissionSetEntry> sets = fs_sets();
        std::sort(sets.begin(), sets.end(), [](const PermissionSetEntry& a, const PermissionSetEntry& b) {
            return a.identifier < b.identifier;
        });
        for (PermissionSetEntry& set : sets) {
            std::string identifier = set.identifier;
            facility.permission_sets.emplace(std::move(identifier), std::move(set));
        }
    }
    return facility;
}

// Checked before the names in a facility, so a permission or set called "default" could never be
// reached.
constexpr std::string_view default_identifier = "default";
// The colon belongs to the suffix: cutting it from "core:path:default" leaves the key "core:path".
constexpr std::string_view default_suffix = ":default";

}  // namespace

// Reads only the tables in this file, so each call gives an equal catalogue.
PermissionCatalogue PermissionCatalogue::build() {
    PermissionCatalogue catalogue;
    for (const FacilitySource& source : facility_sources()) {
        catalogue.facilities_.emplace(std::string(source.key), build_facility(source));
    }
    return catalogue;
}

// Gives null for an unknown key. The pointer leads into the catalogue and is good only as long as
// the catalogue is.
const FacilityPermissions* PermissionCatalogue::facility(std::string_view key) const {
    const auto found = facilities_.find(key);
    return found == facilities_.end() ? nullptr : &found->second;
}

// Lists the single permissions behind an identifier, in the order of the set members. An unknown
// facility or identifier gives an empty list, not an error, so a caller that cares must check for
// that. The entries point into the catalogue and must not outlive it.
std::vector<ResolvedPermission> PermissionCatalogue::resolve(std::string_view facility_key,
                                                             std::string_view identifier) const {
    std::vector<ResolvedPermission> out;
    resolve_into(facility_key, identifier, out);
    return out;
}

// Looks for the default first, then a permission, then a named set; a permission hides a set of
// the same name. Sets are followed by recursion with no record of those already visited, so their
// members must not lead back to themselves. A permission reached in two ways is listed twice.
void PermissionCatalogue::resolve_into(std::string_view facility_key, std::string_view identifier,
                                       std::vector<ResolvedPermission>& out) const {
    const auto found = facilities_.find(facility_key);
    if (found == facilities_.end()) return;
    // Taken from the stored key rather than the caller's argument, whose text may be gone while
    // the result is still in use.
    const std::string_view key = found->first;
    const FacilityPermissions& facility = found->second;

    const PermissionSetEntry* set = nullptr;
    if (identifier == default_identifier) {
        set = &facility.default_set;
    } else if (const auto permission = facility.permissions.find(identifier);
               permission != facility.permissions.end()) {
        // A single permission ends the recursion.
        out.push_back({key, &permission->second});
        return;
    } else if (const auto named = facility.permission_sets.find(identifier);
               named != facility.permission_sets.end()) {
        set = &named->second;
    }
    if (set == nullptr) return;

    for (const std::string& member : set->members) {
        const std::string_view view = member;
        // The length check keeps a bare ":default" from being read as a facility with an empty
        // name.
        if (view.size() > default_suffix.size() && view.ends_with(default_suffix)) {
            const std::string_view other = view.substr(0, view.size() - default_suffix.size());
            // Resolving "core" and "default" goes this way for each of its nine members:
            // "core:path:default" adds the eight permissions of that facility's default first,
            // then the next member follows. If the prefix is no known facility, the member is
            // looked up as an ordinary name below.
            if (facilities_.contains(other)) {
                resolve_into(other, default_identifier, out);
                continue;
            }
        }
        // Any other member belongs to the same facility as the set that names it.
        resolve_into(key, view, out);
    }
}

// Counts entries, not commands: "core:resources" has one command and counts 2, and "dialog" has
// three and counts 10 with its four ask and confirm entries.
std::size_t PermissionCatalogue::permission_count() const {
    std::size_t count = 0;
    for (const auto& [key, facility] : facilities_) count += facility.permissions.size();
    return count;
}

// The defaults are kept apart from the named sets and are not counted.
std::size_t PermissionCatalogue::permission_set_count() const {
    std::size_t count = 0;
    for (const auto& [key, facility] : facilities_) count += facility.permission_sets.size();
    return count;
}

// "core:window" becomes "window", while "fs" and the bare "core" stay as they are. Since the
// prefix is lost, a new facility keyed "window" would share its bridge name with "core:window".
// The view returned points into the argument's text.
std::string_view bridge_facility_name(std::string_view facility_key) {
    constexpr std::string_view core_prefix = "core:";
    if (facility_key.starts_with(core_prefix)) facility_key.remove_prefix(core_prefix.size());
    return facility_key;
}

// From "core:window" and "set_title" it makes "plugin:window|set_title", the form in which
// PermissionAuthority::judge takes a command.
std::string bridge_command_name(std::string_view facility_key, std::string_view command) {
    std::string name = "plugin:";
    name += bridge_facility_name(facility_key);
    name += '|';
    name += command;
    return name;
}

}  // namespace vorntext::runtime
