/*
 * Compares the built-in catalogue of facilities, permissions and permission sets with an expected
 * copy, and checks how references between them resolve. The expected copy is expanded from a
 * compact JSON fixture: rules generate the regular entries, and later steps amend them or add the
 * irregular ones. One test then compares the two field by field. The others state chosen names,
 * counts and resolved lists by hand, so they do not depend on the fixture or its expansion. One
 * catalogue, built on first use, serves them all.
 */
#include "runtime/permission_catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vorntext::runtime {
namespace {

// The static lives to the end of the run, so references that the tests take into the catalogue
// stay valid.
const PermissionCatalogue& catalogue() {
    static const PermissionCatalogue built = PermissionCatalogue::build();
    return built;
}

// Joins facility and permission, as in "core:event:allow-listen". Order and duplicates are kept,
// so a comparison with the result also checks the order in which references were followed.
std::vector<std::string> identifiers(const std::vector<ResolvedPermission>& resolved) {
    std::vector<std::string> out;
    for (const ResolvedPermission& entry : resolved) {
        out.push_back(std::string(entry.facility_key) + ":" + entry.permission->identifier);
    }
    return out;
}

// Permissions that only deny commands or only carry scope values add nothing here. An empty result
// therefore does not prove that nothing was resolved; identifiers() or the resolved list itself
// shows that.
std::vector<std::string> allowed_commands(const std::vector<ResolvedPermission>& resolved) {
    std::vector<std::string> out;
    for (const ResolvedPermission& entry : resolved) {
        for (const std::string& command : entry.permission->allowed_commands) out.push_back(command);
    }
    return out;
}

// The catalogue as tests/fixtures/permission-catalogue.json states it, expanded by its rules.
struct ExpectedPermission {
    std::vector<std::string> allowed;
    std::vector<std::string> denied;
    // Without a value the permission states no scope at all, which is not the same as stating an
    // empty list. The comparison with the catalogue tells the two apart.
    std::optional<std::vector<Json>> scope_allow;
};

struct ExpectedFacility {
    std::vector<std::string> default_members;
    std::map<std::string, ExpectedPermission> permissions;
    std::map<std::string, std::vector<std::string>> sets;
    // The two counts are copied from the fixture, not computed, so they can be held against the
    // sizes of the maps that the rules produced.
    std::size_t permission_count = 0;
    std::size_t set_count = 0;
};

// If the fixture cannot be opened the text is empty and parse throws, so the test fails instead of
// comparing against an empty catalogue.
Json catalogue_fixture() {
    std::ifstream in(std::string(VORNTEXT_SOURCE_DIR) + "/tests/fixtures/permission-catalogue.json");
    std::ostringstream text;
    text << in.rdbuf();
    return Json::parse(text.str());
}

// The search goes on after the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: an empty match is found at each
// position and the loop would not end.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Turns a command name into the form used in identifiers: set_title_bar_style becomes
// set-title-bar-style.
std::string hyphenated(std::string text) {
    std::replace(text.begin(), text.end(), '_', '-');
    return text;
}

// The placeholder for the command that reports the toolkit's version, which is ours to name.
std::string named(const std::string& text) {
    const std::string command(toolkit_version_command);
    // The placeholder comes in two spellings: the one with an underscore becomes the command name
    // itself, and the one with a hyphen becomes its hyphenated form, as needed inside permission
    // identifiers.
    return replaced(replaced(text, "@framework_version@", command), "@framework-version@",
                    hyphenated(command));
}

std::vector<std::string> named_list(const Json& list) {
    std::vector<std::string> out;
    for (const Json& item : list) out.push_back(named(item.get<std::string>()));
    return out;
}

// The order of the steps matters. The allow and deny pairs are made first, since the overrides
// look them up; further permissions are then added or amended, and the fs directory scopes and
// sets come last. Lookups with at() throw on an unknown key, so a misspelt facility in the fixture
// stops the test instead of quietly adding an entry.
std::map<std::string, ExpectedFacility> expected_catalogue(const Json& fixture) {
    std::map<std::string, ExpectedFacility> facilities;
    for (const Json& source : fixture.at("facilities")) {
        ExpectedFacility& facility = facilities[source.at("key").get<std::string>()];
        facility.default_members = named_list(source.at("default"));
        facility.permission_count = source.at("permissions").get<std::size_t>();
        facility.set_count = source.at("sets").get<std::size_t>();
        for (const std::string& command : named_list(source.at("commands"))) {
            // Each command yields two permissions. For set_title_bar_style these are
            // allow-set-title-bar-style, which allows it, and deny-set-title-bar-style, which
            // denies it. Both start without scope values.
            facility.permissions["allow-" + hyphenated(command)] = {{command}, {}, std::nullopt};
            facility.permissions["deny-" + hyphenated(command)] = {{}, {command}, std::nullopt};
        }
    }
    for (const auto& [key, overrides] : fixture.at("pairAllowOverrides").items()) {
        for (const auto& [identifier, allowed] : overrides.items()) {
            // An override replaces the allowed commands of a pair permission that already exists
            // and leaves its denied list alone. That is how allow-write-file can cover write_file,
            // open and write while deny-write-file still denies write_file alone.
            facilities.at(key).permissions.at(identifier).allowed = named_list(allowed);
        }
    }
    for (const auto& [key, permissions] : fixture.at("morePermissions").items()) {
        for (const Json& permission : permissions) {
            // The index operator creates the permission if it is new and otherwise returns the one
            // made above. Fields that the fixture leaves out keep their present value, which for a
            // new entry is empty lists and no scope.
            ExpectedPermission& entry =
                facilities.at(key).permissions[permission.at("identifier").get<std::string>()];
            if (permission.contains("allow")) entry.allowed = named_list(permission.at("allow"));
            if (permission.contains("deny")) entry.denied = named_list(permission.at("deny"));
            if (permission.contains("scopeAllow")) {
                entry.scope_allow = permission.at("scopeAllow").get<std::vector<Json>>();
            }
        }
    }
    ExpectedFacility& fs = facilities.at("fs");
    // Each directory is paired with the variables that stand for it. A base directory has one,
    // while "app" has several.
    std::vector<std::pair<std::string, std::vector<std::string>>> directories;
    for (const Json& directory : fixture.at("fsBaseDirectories")) {
        std::string variable = "$" + directory.get<std::string>();
        // The directory "home" gives the variable "$HOME"; the dollar sign passes through
        // unchanged. The parameter is an unsigned char because toupper is undefined for negative
        // values other than EOF.
        std::transform(variable.begin(), variable.end(), variable.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        directories.emplace_back(directory.get<std::string>(), std::vector<std::string>{variable});
    }
    // "app" is added by hand because its variables are listed in the fixture and cannot be derived
    // from its name.
    directories.emplace_back("app", fixture.at("fsAppDirectoryVariables").get<std::vector<std::string>>());
    for (const auto& [directory, variables] : directories) {
        for (const Json& scope : fixture.at("fsDirectoryScopes")) {
            std::vector<Json> values;
            for (const std::string& variable : variables) {
                for (const Json& path : scope.at("paths")) {
                    values.push_back(Json{{"path", replaced(path.get<std::string>(), "{var}", variable)}});
                }
            }
            // The suffix is appended as it stands and has to bring its own hyphen: an empty one
            // gives scope-home and "-index" gives scope-home-index. The set names below differ, as
            // the hyphen there is added by the code.
            fs.permissions["scope-" + directory + scope.at("suffix").get<std::string>()] = {{}, {}, values};
        }
        for (const Json& set : fixture.at("fsDirectorySets")) {
            std::vector<std::string> members;
            for (const Json& member : set.at("members")) {
                // A member written as scope-{dir}-index becomes scope-template-index for the
                // directory "template". Members without the placeholder are kept as they are.
                members.push_back(replaced(member.get<std::string>(), "{dir}", directory));
            }
            fs.sets["allow-" + directory + "-" + set.at("suffix").get<std::string>()] = members;
        }
    }
    for (const Json& set : fixture.at("fsMoreSets")) {
        fs.sets[set.at("identifier").get<std::string>()] = named_list(set.at("members"));
    }
    return facilities;
}

// Serves both the catalogue's maps and the expected ones. The keys come out in the map's own
// order, so comparing two results checks order as well as content.
template <typename Map>
std::vector<std::string> keys_of(const Map& map) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : map) keys.emplace_back(key);
    return keys;
}

// Every facility, permission and set, each field of each: so that a command dropped from a group
// permission, a scope value changed or a set member reordered fails here by name.
TEST(PermissionCatalogue, EveryEntryIsTheProductsOwn) {
    const Json fixture = catalogue_fixture();
    const auto expected = expected_catalogue(fixture);
    std::vector<std::string> facility_keys;
    for (const Json& source : fixture.at("facilities"))
        facility_keys.push_back(source.at("key").get<std::string>());
    // The fixture's own list is used here, not the keys of the expected map: a std::map would sort
    // them and hide a difference in order.
    EXPECT_EQ(keys_of(catalogue().facilities()), facility_keys);

    std::size_t permissions = 0;
    std::size_t sets = 0;
    for (const auto& [key, want] : expected) {
        const FacilityPermissions* actual = catalogue().facility(key);
        // The pointer is dereferenced from here on, so a missing facility has to end the test.
        ASSERT_NE(actual, nullptr) << key;
        // The fixture's rules give the counts the product states.
        EXPECT_EQ(want.permissions.size(), want.permission_count) << key;
        EXPECT_EQ(want.sets.size(), want.set_count) << key;

        EXPECT_EQ(actual->default_set.identifier, "default") << key;
        EXPECT_EQ(actual->default_set.description, "") << key;
        EXPECT_EQ(actual->default_set.members, want.default_members) << key;

        // Comparing whole key lists reports missing and surplus permissions alike. The loop below
        // walks the expected names only and would not notice a surplus one.
        EXPECT_EQ(keys_of(actual->permissions), keys_of(want.permissions)) << key;
        for (const auto& [identifier, permission] : want.permissions) {
            const auto found = actual->permissions.find(identifier);
            if (found == actual->permissions.end()) continue;  // reported by the key lists above
            const PermissionEntry& entry = found->second;
            const std::string where = key + " " + identifier;
            EXPECT_EQ(entry.identifier, identifier) << where;
            EXPECT_EQ(entry.allowed_commands, permission.allowed) << where;
            EXPECT_EQ(entry.denied_commands, permission.denied) << where;
            // Two optionals are equal when both are empty or both hold equal values, so a scope
            // that is absent does not pass for an empty list.
            EXPECT_EQ(entry.scope_allow, permission.scope_allow) << where;
            EXPECT_FALSE(entry.scope_deny.has_value()) << where;
            // Entries that were not found are skipped before this point, so the total compared at
            // the end counts entries present on both sides.
            ++permissions;
        }

        EXPECT_EQ(keys_of(actual->permission_sets), keys_of(want.sets)) << key;
        for (const auto& [identifier, members] : want.sets) {
            const auto found = actual->permission_sets.find(identifier);
            // A missing set has already failed in the key comparison above, and there is nothing
            // to dereference.
            if (found == actual->permission_sets.end()) continue;
            EXPECT_EQ(found->second.identifier, identifier) << key;
            EXPECT_EQ(found->second.description, "") << key << " " << identifier;
            EXPECT_EQ(found->second.members, members) << key << " " << identifier;
            ++sets;
        }
    }
    // The fixture states these totals separately from the counts per facility, which gives a
    // further check on the expansion.
    EXPECT_EQ(permissions, fixture.at("permissionCount").get<std::size_t>());
    EXPECT_EQ(sets, fixture.at("setCount").get<std::size_t>());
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

    // The numbers in this table add up to the 553 permissions checked above. "core" has none of
    // its own and exists for its default set.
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
        // The fs facility is the only one with named sets, so its 151 make up the whole total.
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
            // A permission that carries scope values names no commands, so granting it widens
            // where commands may reach but does not admit a command by itself.
            EXPECT_TRUE(permission.allowed_commands.empty() && permission.denied_commands.empty())
                << identifier;
            if (key == "fs") {
                EXPECT_TRUE(identifier.starts_with("scope-")) << identifier;
            }
        }
    }
    EXPECT_EQ(with_allow, 76U);
    EXPECT_EQ(facilities, (std::set<std::string>{"fs", "opener"}));
    // The permission called plain "scope" has no built-in values. A capability supplies them with
    // its entry, so the prefix tested above includes the hyphen.
    EXPECT_FALSE(catalogue().facility("fs")->permissions.at("scope").scope_allow.has_value());
}

TEST(PermissionCatalogue, EveryPairPermissionAllowsOrDeniesItsOwnCommand) {
    const auto& window = catalogue().facility("core:window")->permissions;
    EXPECT_EQ(window.at("allow-set-title-bar-style").allowed_commands,
              std::vector<std::string>{"set_title_bar_style"});
    EXPECT_EQ(window.at("deny-set-title-bar-style").denied_commands,
              std::vector<std::string>{"set_title_bar_style"});
    EXPECT_TRUE(window.at("deny-set-title-bar-style").allowed_commands.empty());

    // Some allow permissions cover helper commands too, while their deny partners name one
    // command. allow-read-text-file-lines includes read_text_file_lines_next, but
    // deny-read-text-file-lines lists just read_text_file_lines.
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
    // Dereferences scope_allow without a check, so it may be called only for permissions that
    // carry scope values; an identifier the facility lacks makes at() throw.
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

    // Sets store the names of their members as written; resolve() is what turns the names into
    // permissions.
    const auto& sets = catalogue().facility("fs")->permission_sets;
    EXPECT_EQ(sets.at("allow-download-write-recursive").members,
              (std::vector<std::string>{"write-all", "scope-download-recursive"}));
    EXPECT_EQ(sets.at("allow-template-meta").members,
              (std::vector<std::string>{"read-meta", "scope-template-index"}));
    EXPECT_EQ(sets.at("deny-default").members,
              (std::vector<std::string>{"deny-webview-data-linux", "deny-webview-data-windows"}));
}

// "core" has no permissions of its own, so the 92 entries come from other facilities, reached
// through its default set.
TEST(PermissionCatalogue, CoreDefaultExpandsToTheNineCoreDefaultSets) {
    const auto resolved = catalogue().resolve("core", "default");
    ASSERT_EQ(resolved.size(), 92U);
    std::vector<std::string> facility_order;
    for (const ResolvedPermission& entry : resolved) {
        EXPECT_TRUE(entry.permission->identifier.starts_with("allow-")) << entry.permission->identifier;
        // A key is noted only when it differs from the last one noted. A facility whose
        // permissions were split into two runs would appear twice, so the nine keys below also
        // prove that each facility's entries stand together.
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
    // Commands are listed in the order the references are followed. An unknown facility or
    // identifier resolves to nothing and is not an error, and neither is a default set without
    // members. allow-close finds nothing under "core", because permissions of core:window are not
    // looked up through it. allow-ask and allow-confirm both lead to the command "message". The
    // scope-app names in the fs list are entries of command lists, since permissions with scope
    // values name no commands.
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
    // The table above compares commands only, so these two lines check that no permission at all
    // was resolved. For deny-default the same empty command list hides two permissions, as the
    // next check shows.
    EXPECT_TRUE(catalogue().resolve("clipboard-manager", "default").empty());
    EXPECT_TRUE(catalogue().resolve("no-such-facility", "default").empty());
    EXPECT_EQ(identifiers(catalogue().resolve("fs", "deny-default")),
              (std::vector<std::string>{"fs:deny-webview-data-linux", "fs:deny-webview-data-windows"}));
    // front() needs a non-empty result, so this relies on deny-ask being found. Like its allow
    // partner, it acts on "message" and not on a command called "ask".
    EXPECT_EQ(catalogue().resolve("dialog", "deny-ask").front().permission->denied_commands,
              std::vector<std::string>{"message"});
    // One set joins the commands with the place they apply to: read-all brings the commands and
    // scope-home the paths, in the order the set lists them.
    EXPECT_EQ(identifiers(catalogue().resolve("fs", "allow-home-read")),
              (std::vector<std::string>{"fs:read-all", "fs:scope-home"}));
}

// "core:window" is shortened to "window", whereas a name without that prefix is kept whole, hyphen
// included. The command keeps its underscores after the bar. The authority tests build their names
// with this function and compare them with the granted keys, so the two spellings have to agree.
TEST(PermissionCatalogue, BridgeNamesDropTheCorePrefix) {
    EXPECT_EQ(bridge_command_name("core:window", "hide"), "plugin:window|hide");
    EXPECT_EQ(bridge_command_name("clipboard-manager", "read_text"), "plugin:clipboard-manager|read_text");
}

}  // namespace
}  // namespace vorntext::runtime
