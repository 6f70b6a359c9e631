#pragma once
// Every permission the platform facilities offer a page, by facility: which commands each one
// allows or denies, which scope values it carries, and how permissions group into sets. It says
// what could be granted; the grants of a window (command_grants.h) say what is.

#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorntext::runtime {

using Json = nlohmann::json;

// The app facility's command that reports the version of our web-view toolkit.
inline constexpr std::string_view toolkit_version_command = "toolkit_version";

struct PermissionEntry {
    std::string identifier;                     // "allow-read-text-file"
    std::vector<std::string> allowed_commands;  // "read_text_file", in stored order
    std::vector<std::string> denied_commands;
    std::optional<std::vector<Json>> scope_allow;  // objects with one text field, "url" or "path"
    std::optional<std::vector<Json>> scope_deny;
};

struct PermissionSetEntry {
    std::string identifier;
    std::string description;
    // Permissions or sets of the same facility, in order; "<facility key>:default" names another
    // facility's default set.
    std::vector<std::string> members;
};

struct FacilityPermissions {
    PermissionSetEntry default_set;
    std::map<std::string, PermissionEntry, std::less<>> permissions;
    std::map<std::string, PermissionSetEntry, std::less<>> permission_sets;
};

// One permission that a reference resolved to, with the facility it belongs to.
struct ResolvedPermission {
    std::string_view facility_key;  // "core:window", "fs"
    const PermissionEntry* permission;
};

class PermissionCatalogue {
public:
    static PermissionCatalogue build();

    [[nodiscard]] const std::map<std::string, FacilityPermissions, std::less<>>& facilities() const {
        return facilities_;
    }
    [[nodiscard]] const FacilityPermissions* facility(std::string_view key) const;

    // The permissions that the reference names, in order: "default" names the facility's default
    // set, a set resolves member by member, a permission to itself. A facility key or identifier
    // that the catalogue lacks resolves to nothing.
    [[nodiscard]] std::vector<ResolvedPermission> resolve(std::string_view facility_key,
                                                          std::string_view identifier) const;

    [[nodiscard]] std::size_t permission_count() const;
    [[nodiscard]] std::size_t permission_set_count() const;  // default sets not included

private:
    void resolve_into(std::string_view facility_key, std::string_view identifier,
                      std::vector<ResolvedPermission>& out) const;

    std::map<std::string, FacilityPermissions, std::less<>> facilities_;
};

// The name a facility's commands carry on the bridge: the key without its "core:" prefix.
[[nodiscard]] std::string_view bridge_facility_name(std::string_view facility_key);

// "plugin:<facility>|<command>"
[[nodiscard]] std::string bridge_command_name(std::string_view facility_key, std::string_view command);

}  // namespace vorntext::runtime
