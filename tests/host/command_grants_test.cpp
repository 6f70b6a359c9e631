/*
 * Resolves capability JSON against the built permission catalogue and checks which commands come
 * out allowed, with which window patterns and scopes. The expected grants of the main window are
 * kept in a compact spelling, expanded into a sorted map and compared with what the real
 * configuration file yields. Scope values live apart from the grants: a grant carries only a
 * number, which is looked up in the command scopes, while values tied to no command are kept under
 * the facility name. Two further tests pass inline JSON to show how entries with their own values,
 * unknown names and malformed input are treated.
 */
#include "runtime/command_grants.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/permission_catalogue.h"

namespace vorntext::runtime {
namespace {

// The path is relative to VORNTEXT_SOURCE_DIR, a macro that must be set when this is compiled.
// Binary mode keeps the bytes as stored. A file that cannot be opened gives an empty string rather
// than an error; resolve_capability refuses empty text, so the mistake shows up as a failed
// expectation in main_grants.
std::string read_source_file(const std::string& relative) {
    std::ifstream in(std::string(VORNTEXT_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Uses EXPECT because ASSERT needs a function returning void. When resolving fails, the caller
// gets an empty capability and goes on, so each test has to check sizes or lookups before it
// relies on an entry.
ResolvedCapability main_grants() {
    const PermissionCatalogue catalogue = PermissionCatalogue::build();
    // Not const, so that the value can be moved out in the return statement.
    auto resolved = resolve_capability(catalogue, read_source_file("config/capabilities/main.json"));
    EXPECT_TRUE(resolved.ok()) << (resolved.ok() ? "" : resolved.error());
    return resolved.ok() ? std::move(resolved.value()) : ResolvedCapability{};
}

// The grants of window "main", as the product defines them. "name*2" holds two entries; "name*2@1"
// holds two entries whose second carries scope 1.
struct FacilityKeys {
    // Text put in front of each name, with the closing bar included: "plugin:fs|" and "mkdir" give
    // the key "plugin:fs|mkdir".
    std::string prefix;
    std::vector<std::string> keys;
};

// The table is a function-local static, built on the first call, so the returned reference stays
// valid for later callers. The order of the names has no effect, because expected_table sorts
// them.
const std::vector<FacilityKeys>& expected_keys() {
    static const std::vector<FacilityKeys> table{
        {"plugin:app|",
         {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
          "supports_multiple_windows", "version", std::string(toolkit_version_command)}},
        {"plugin:autostart|", {"disable*2", "enable*2", "is_enabled*2"}},
        {"plugin:clipboard-manager|", {"read_text", "write_text"}},
        {"plugin:dialog|", {"message", "open*2", "save*2"}},
        {"plugin:event|", {"emit", "emit_to", "listen", "unlisten"}},
        {"plugin:fs|",
         {"exists*2", "mkdir", "read_dir*2@2", "read_file", "read_text_file", "read_text_file_lines",
          "read_text_file_lines_next", "write_text_file", "scope-app-index", "scope-app-recursive"}},
        {"plugin:global-shortcut|", {"register", "unregister_all"}},
        {"plugin:image|", {"from_bytes", "from_path", "new", "rgba", "size"}},
        {"plugin:menu|",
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
          "text"}},
        {"plugin:notification|",
         {"batch*2", "cancel*2", "check_permissions*2", "create_channel*2", "delete_channel*2",
          "get_active*2", "get_pending*2", "is_permission_granted*2", "list_channels*2", "notify*2",
          "permission_state*2", "register_action_types*2", "register_listener*2", "remove_active*2",
          "request_permission*2", "show*2"}},
        {"plugin:opener|", {"open_url", "reveal_item_in_dir"}},
        {"plugin:path|",
         {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
          "resolve_directory"}},
        {"plugin:resources|", {"close"}},
        {"plugin:shell|", {"open*2@1"}},
        {"plugin:tray|",
         {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
          "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
          "set_visible"}},
        {"plugin:webview|",
         {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
        {"plugin:window|",
         {"activity_name",
          "available_monitors",
          "close",
          "current_monitor",
          "cursor_position",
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
          "scale_factor",
          "scene_identifier",
          "set_focus",
          "show",
          "start_dragging",
          "theme",
          "title",
          "toggle_maximize",
          "unmaximize"}},
    };
    return table;
}

// What one spelled name stands for once its suffixes are taken off. Without a suffix it is a
// single entry with no scope; an empty second_scope beside two entries means that neither carries
// one.
struct ExpectedKey {
    std::size_t entries = 1;
    std::optional<std::uint64_t> second_scope;
};

// Expands the compact spelling into full keys. For "read_dir*2@2" under "plugin:fs|", the part
// after "@" gives scope 2 and leaves "read_dir*2", then the part after "*" gives two entries and
// leaves "read_dir", so the key is "plugin:fs|read_dir".
std::map<std::string, ExpectedKey> expected_table() {
    std::map<std::string, ExpectedKey> table;
    for (const FacilityKeys& facility : expected_keys()) {
        for (const std::string& spelled : facility.keys) {
            ExpectedKey expected;
            std::string name = spelled;
            // The scope has to be taken off before the count. Erasing from "*" first would remove
            // the "@" part with it and the expected scope would be lost.
            if (const auto at = name.find('@'); at != std::string::npos) {
                expected.second_scope = std::stoull(name.substr(at + 1));
                name.erase(at);
            }
            if (const auto star = name.find('*'); star != std::string::npos) {
                expected.entries = std::stoul(name.substr(star + 1));
                name.erase(star);
            }
            // emplace keeps the first value for a repeated key, so a name listed twice in one
            // facility adds nothing and makes the total checked by the test come out too small.
            table.emplace(facility.prefix + name, expected);
        }
    }
    return table;
}

TEST(CommandGrants, MainWindowTableHasEveryKeyWithItsEntries) {
    const ResolvedCapability grants = main_grants();
    const auto expected = expected_table();
    // Guards the expectation itself: the lists above add up to 140 names, so a dropped or doubled
    // name is noticed before the grants are compared.
    ASSERT_EQ(expected.size(), 140U);

    std::vector<std::string> keys;
    for (const auto& [key, entries] : grants.allowed) keys.push_back(key);
    std::vector<std::string> expected_keys_only;
    for (const auto& [key, entry] : expected) expected_keys_only.push_back(key);
    // Finds extra keys as well as missing ones, which the loop below cannot do because it walks
    // only the expected keys. The expected side is in sorted order, so the comparison also needs
    // grants.allowed to iterate in key order.
    EXPECT_EQ(keys, expected_keys_only);

    std::size_t doubled = 0;
    for (const auto& [key, want] : expected) {
        const auto found = grants.allowed.find(key);
        // Fatal, since the next line dereferences the iterator.
        ASSERT_NE(found, grants.allowed.end()) << key;
        const std::vector<CommandGrant>& entries = found->second;
        ASSERT_EQ(entries.size(), want.entries) << key;
        if (entries.size() == 2) ++doubled;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const CommandGrant& entry = entries[i];
            EXPECT_EQ(entry.origin, GrantOrigin::local) << key;
            EXPECT_EQ(entry.window_patterns, std::vector<std::string>{"main"}) << key;
            EXPECT_TRUE(entry.webview_patterns.empty()) << key;
            // Only the entry at index 1 may carry a scope. For "open*2@1" the first entry must
            // have none and the second must have scope 1; a single entry must have none.
            const std::optional<std::uint64_t> scope = i == 1 ? want.second_scope : std::nullopt;
            EXPECT_EQ(entry.scope_id, scope) << key << " entry " << i;
        }
    }
    // The names spelled with "*2" are 3 for autostart, 2 for dialog, 2 for fs, 16 for notification
    // and 1 for shell, 24 together.
    EXPECT_EQ(doubled, 24U);
    EXPECT_TRUE(grants.denied.empty());
}

TEST(CommandGrants, ScopesHoldTheStoredValuesCharacterByCharacter) {
    const ResolvedCapability grants = main_grants();

    // Scope numbers 1 and 2 are the ones that "@1" of shell and "@2" of fs refer to in the
    // expected table, so changing how numbers are handed out affects both tests.
    ASSERT_EQ(grants.command_scopes.size(), 2U);
    const ScopeValues& shell = grants.command_scopes.at(1);
    ASSERT_EQ(shell.allow.size(), 2U);
    // The extra parentheses keep the preprocessor from splitting the braced value at its comma
    // into two macro arguments.
    EXPECT_EQ(shell.allow[0], (Json{{"url", ".*"}}));
    const std::string drive_regex = shell.allow[1].at("url").get<std::string>();
    // The backslashes are added one character at a time so that their number is plain to see. The
    // regex holds two of them: 10 characters before, 2 backslashes and 3 after make the 15 checked
    // next.
    EXPECT_EQ(drive_regex, std::string("^[a-zA-Z]:") + '\\' + '\\' + ".*$");
    EXPECT_EQ(drive_regex.size(), 15U);
    // The stored object has the url member and nothing else, so no extra field was added while
    // resolving.
    EXPECT_EQ(shell.allow[1].size(), 1U);
    EXPECT_TRUE(shell.deny.empty());

    const ScopeValues& fs = grants.command_scopes.at(2);
    ASSERT_EQ(fs.allow.size(), 2U);
    EXPECT_EQ(fs.allow[0], (Json{{"path", "**"}}));
    const std::string drive_glob = fs.allow[1].at("path").get<std::string>();
    // The glob holds a single backslash, unlike the regex above: 2 + 1 + 2 characters make 5.
    EXPECT_EQ(drive_glob, std::string("*:") + '\\' + "**");
    EXPECT_EQ(drive_glob.size(), 5U);
    EXPECT_TRUE(fs.deny.empty());

    ASSERT_EQ(grants.global_scopes.size(), 2U);
    // The fs facility must have an entry even though it holds no values; at() throws if the key is
    // absent.
    EXPECT_EQ(grants.global_scopes.at("fs"), ScopeValues{});
    const ScopeValues& opener = grants.global_scopes.at("opener");
    // Vectors are compared in order, so the four patterns must come out in this sequence.
    EXPECT_EQ(opener.allow, (std::vector<Json>{Json{{"url", "mailto:*"}}, Json{{"url", "tel:*"}},
                                               Json{{"url", "http://*"}}, Json{{"url", "https://*"}}}));
    EXPECT_TRUE(opener.deny.empty());
}

TEST(CommandGrants, ScopedEntryAddsItsValuesToACommandScopeAndCommandlessOnesToTheGlobalScope) {
    const PermissionCatalogue catalogue = PermissionCatalogue::build();
    // The same permission appears twice, once with its own values and once plain, to show that the
    // two are not merged. The list also holds an unknown facility and an unknown permission, and
    // both are passed over without failing the whole capability.
    const auto resolved =
        resolve_capability(catalogue, R"({"windows": ["w*"], "webviews": ["v"], "local": true,
        "permissions": [
          {"facility": "fs", "permissions": [
             {"identifier": "allow-remove", "allow": [{"path": "/tmp/**"}], "deny": [{"path": "/tmp/keep"}]},
             "scope-home-index", "allow-remove"]},
          {"facility": "missing", "permissions": ["default"]},
          {"facility": "shell", "permissions": ["no-such-permission"]},
          {"facility": "clipboard-manager", "permissions": ["default"]}]})");
    ASSERT_TRUE(resolved.ok()) << resolved.error();
    const auto& remove = resolved->allowed.at("plugin:fs|remove");
    ASSERT_EQ(remove.size(), 2U);
    // Entries keep the order of the input: the one with values comes first and gets scope 1, the
    // plain one follows without a scope.
    EXPECT_EQ(remove[0].scope_id, std::optional<std::uint64_t>{1});
    EXPECT_EQ(remove[0].window_patterns, std::vector<std::string>{"w*"});
    EXPECT_EQ(remove[0].webview_patterns, std::vector<std::string>{"v"});
    EXPECT_EQ(remove[1].scope_id, std::nullopt);
    // One key in all: the unknown names add nothing, scope-home-index brings no command, and the
    // default permission of clipboard-manager grants none.
    EXPECT_EQ(resolved->allowed.size(), 1U);
    EXPECT_EQ(resolved->command_scopes.at(1),
              (ScopeValues{{Json{{"path", "/tmp/**"}}}, {Json{{"path", "/tmp/keep"}}}}));
    // The global scope holds only what scope-home-index brings. The /tmp values stay in command
    // scope 1 and must not leak in here, or they would apply beyond the remove command.
    EXPECT_EQ(resolved->global_scopes.at("fs"), (ScopeValues{{Json{{"path", "$HOME"}}}, {}}));
}

TEST(CommandGrants, MalformedCapabilitiesFail) {
    const PermissionCatalogue catalogue = PermissionCatalogue::build();
    // Each text breaks one rule: it must parse, be an object, have "local" present and true, give
    // "windows" as a list, have "permissions" both outside and inside a facility, and use a list
    // for "allow". Unlike an unknown name, a wrong shape fails the whole capability.
    for (
        const char* text : {
            "",
            "[]",
            R"({"windows": ["main"], "permissions": []})",
            R"({"windows": ["main"], "local": false, "permissions": []})",
            R"({"windows": "main", "local": true, "permissions": []})",
            R"({"windows": ["main"], "local": true})",
            R"({"windows": ["main"], "local": true, "permissions": [{"facility": "fs"}]})",
            R"({"windows": ["main"], "local": true, "permissions": [{"facility": "fs", "permissions": [3]}]})",
            R"({"windows": ["main"], "local": true, "permissions": [{"facility": "fs", "permissions":
                 [{"identifier": "allow-exists", "allow": {"path": "**"}}]}]})",
        }) {
        EXPECT_FALSE(resolve_capability(catalogue, text).ok()) << text;
    }
}

}  // namespace
}  // namespace vorntext::runtime
