#include "runtime/permission_catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace vorntext::runtime {
namespace {

const PermissionCatalogue& catalogue() {
    static const PermissionCatalogue built = PermissionCatalogue::build();
    return built;
}

std::vector<std::string> identifiers(const std::vector<ResolvedPermission>& resolved) {
    std::vector<std::string> out;
    for (const ResolvedPermission& entry : resolved) {
        out.push_back(std::string(entry.facility_key) + ":" + entry.permission->identifier);
    }
    return out;
}

std::vector<std::string> allowed_commands(const std::vector<ResolvedPermission>& resolved) {
    std::vector<std::string> out;
    for (const ResolvedPermission& entry : resolved) {
        for (const std::string& command : entry.permission->allowed_commands) out.push_back(command);
    }
    return out;
}

TEST(PermissionCatalogue, HasTheFacilitiesPermissionsAndSetsItOffers) {
    std::vector<std::string> keys;
    for (const auto& [key, facility] : catalogue().facilities()) {
        keys.push_back(key);
        EXPECT_EQ(facility.default_set.identifier, "default");
        EXPECT_EQ(facility.default_set.description, "");
    }
    EXPECT_EQ(keys,
              (std::vector<std::string>{"autostart", "clipboard-manager", "core", "core:app", "core:event",
                                        "core:image", "core:menu", "core:path", "core:resources", "core:tray",
                                        "core:webview", "core:window", "dialog", "fs", "global-shortcut",
                                        "notification", "opener", "shell"}));
    EXPECT_EQ(catalogue().permission_count(), 553U);
    EXPECT_EQ(catalogue().permission_set_count(), 151U);

    const std::vector<std::pair<std::string, std::size_t>> per_facility{{"autostart", 6},
                                                                        {"clipboard-manager", 12},
                                                                        {"core", 0},
                                                                        {"core:app", 30},
                                                                        {"core:event", 8},
                                                                        {"core:image", 10},
                                                                        {"core:menu", 44},
                                                                        {"core:path", 16},
                                                                        {"core:resources", 2},
                                                                        {"core:tray", 24},
                                                                        {"core:webview", 36},
                                                                        {"core:window", 156},
                                                                        {"dialog", 10},
                                                                        {"fs", 140},
                                                                        {"global-shortcut", 10},
                                                                        {"notification", 32},
                                                                        {"opener", 7},
                                                                        {"shell", 10}};
    for (const auto& [key, count] : per_facility) {
        ASSERT_NE(catalogue().facility(key), nullptr) << key;
        EXPECT_EQ(catalogue().facility(key)->permissions.size(), count) << key;
        EXPECT_EQ(catalogue().facility(key)->permission_sets.size(), key == "fs" ? 151U : 0U) << key;
    }
}

TEST(PermissionCatalogue, OnlyTheDefaultUrlsAndTheFileScopesCarryScopeValues) {
    std::size_t with_allow = 0;
    std::set<std::string> facilities;
    for (const auto& [key, facility] : catalogue().facilities()) {
        for (const auto& [identifier, permission] : facility.permissions) {
            EXPECT_FALSE(permission.scope_deny.has_value()) << key << " " << identifier;
            if (!permission.scope_allow) continue;
            ++with_allow;
            facilities.insert(key);
            EXPECT_TRUE(permission.allowed_commands.empty() && permission.denied_commands.empty())
                << identifier;
            if (key == "fs") {
                EXPECT_TRUE(identifier.starts_with("scope-")) << identifier;
            }
        }
    }
    EXPECT_EQ(with_allow, 76U);
    EXPECT_EQ(facilities, (std::set<std::string>{"fs", "opener"}));
    EXPECT_FALSE(catalogue().facility("fs")->permissions.at("scope").scope_allow.has_value());
}

TEST(PermissionCatalogue, EveryPairPermissionAllowsOrDeniesItsOwnCommand) {
    const auto& window = catalogue().facility("core:window")->permissions;
    EXPECT_EQ(window.at("allow-set-title-bar-style").allowed_commands,
              std::vector<std::string>{"set_title_bar_style"});
    EXPECT_EQ(window.at("deny-set-title-bar-style").denied_commands,
              std::vector<std::string>{"set_title_bar_style"});
    EXPECT_TRUE(window.at("deny-set-title-bar-style").allowed_commands.empty());

    const auto& fs = catalogue().facility("fs")->permissions;
    EXPECT_EQ(fs.at("allow-read-text-file-lines").allowed_commands,
              (std::vector<std::string>{"read_text_file_lines", "read_text_file_lines_next"}));
    EXPECT_EQ(fs.at("deny-read-text-file-lines").denied_commands,
              std::vector<std::string>{"read_text_file_lines"});
    EXPECT_EQ(fs.at("allow-write-file").allowed_commands,
              (std::vector<std::string>{"write_file", "open", "write"}));
    EXPECT_EQ(fs.at("deny-write-file").denied_commands, std::vector<std::string>{"write_file"});
    EXPECT_EQ(fs.at("allow-start-accessing-security-scoped-resource").allowed_commands,
              std::vector<std::string>{"start_accessing_security_scoped_resource"});
}

TEST(PermissionCatalogue, FileScopesNameTheirDirectoryVariables) {
    const auto& fs = catalogue().facility("fs")->permissions;
    const auto paths = [&fs](const std::string& identifier) {
        std::vector<std::string> out;
        for (const Json& value : *fs.at(identifier).scope_allow)
            out.push_back(value.at("path").get<std::string>());
        return out;
    };
    EXPECT_EQ(paths("scope-home"), (std::vector<std::string>{"$HOME", "$HOME/*"}));
    EXPECT_EQ(paths("scope-home-index"), (std::vector<std::string>{"$HOME"}));
    EXPECT_EQ(paths("scope-home-recursive"), (std::vector<std::string>{"$HOME", "$HOME/**"}));
    EXPECT_EQ(paths("scope-applocaldata-index"), (std::vector<std::string>{"$APPLOCALDATA"}));
    EXPECT_EQ(
        paths("scope-app"),
        (std::vector<std::string>{"$APPCONFIG", "$APPCONFIG/*", "$APPDATA", "$APPDATA/*", "$APPLOCALDATA",
                                  "$APPLOCALDATA/*", "$APPCACHE", "$APPCACHE/*", "$APPLOG", "$APPLOG/*"}));
    EXPECT_EQ(paths("scope-app-index"),
              (std::vector<std::string>{"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"}));
    EXPECT_EQ(paths("scope-app-recursive").size(), 10U);

    const auto& sets = catalogue().facility("fs")->permission_sets;
    EXPECT_EQ(sets.at("allow-download-write-recursive").members,
              (std::vector<std::string>{"write-all", "scope-download-recursive"}));
    EXPECT_EQ(sets.at("allow-template-meta").members,
              (std::vector<std::string>{"read-meta", "scope-template-index"}));
    EXPECT_EQ(sets.at("deny-default").members,
              (std::vector<std::string>{"deny-webview-data-linux", "deny-webview-data-windows"}));
}

TEST(PermissionCatalogue, CoreDefaultExpandsToTheNineCoreDefaultSets) {
    const auto resolved = catalogue().resolve("core", "default");
    ASSERT_EQ(resolved.size(), 92U);
    std::vector<std::string> facility_order;
    for (const ResolvedPermission& entry : resolved) {
        EXPECT_TRUE(entry.permission->identifier.starts_with("allow-")) << entry.permission->identifier;
        if (facility_order.empty() || facility_order.back() != entry.facility_key) {
            facility_order.emplace_back(entry.facility_key);
        }
    }
    EXPECT_EQ(facility_order,
              (std::vector<std::string>{"core:path", "core:event", "core:window", "core:webview", "core:app",
                                        "core:image", "core:resources", "core:menu", "core:tray"}));
    EXPECT_EQ(identifiers(catalogue().resolve("core:event", "default")),
              (std::vector<std::string>{"core:event:allow-listen", "core:event:allow-unlisten",
                                        "core:event:allow-emit", "core:event:allow-emit-to"}));
}

TEST(PermissionCatalogue, ResolvesReferences) {
    struct Case {
        std::string facility;
        std::string identifier;
        std::vector<std::string> commands;
    };
    const std::vector<Case> cases{
        {"dialog", "allow-ask", {"message"}},
        {"dialog", "allow-confirm", {"message"}},
        {"dialog", "default", {"message", "save", "open"}},
        {"fs",
         "default",
         {"mkdir", "scope-app-index", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
          "read_text_file_lines_next", "exists", "scope-app-recursive"}},
        {"fs", "deny-default", {}},
        {"fs", "allow-picture-meta", {"read_dir", "stat", "lstat", "fstat", "exists", "size"}},
        {"clipboard-manager", "default", {}},
        {"global-shortcut", "default", {}},
        {"opener", "default", {"open_url", "reveal_item_in_dir"}},
        {"shell", "default", {"open"}},
        {"shell", "allow-nothing-like-this", {}},
        {"no-such-facility", "default", {}},
        {"core", "allow-close", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(allowed_commands(catalogue().resolve(c.facility, c.identifier)), c.commands)
            << c.facility << " " << c.identifier;
    }
    EXPECT_TRUE(catalogue().resolve("clipboard-manager", "default").empty());
    EXPECT_TRUE(catalogue().resolve("no-such-facility", "default").empty());
    EXPECT_EQ(identifiers(catalogue().resolve("fs", "deny-default")),
              (std::vector<std::string>{"fs:deny-webview-data-linux", "fs:deny-webview-data-windows"}));
    EXPECT_EQ(catalogue().resolve("dialog", "deny-ask").front().permission->denied_commands,
              std::vector<std::string>{"message"});
    EXPECT_EQ(identifiers(catalogue().resolve("fs", "allow-home-read")),
              (std::vector<std::string>{"fs:read-all", "fs:scope-home"}));
}

TEST(PermissionCatalogue, BridgeNamesDropTheCorePrefix) {
    EXPECT_EQ(bridge_command_name("core:window", "hide"), "plugin:window|hide");
    EXPECT_EQ(bridge_command_name("clipboard-manager", "read_text"), "plugin:clipboard-manager|read_text");
}

}  // namespace
}  // namespace vorntext::runtime
