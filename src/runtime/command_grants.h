#pragma once
// The platform commands a window may call, and the scope values that travel with each call:
// the result of resolving a capability (config/capabilities/*.json) against the catalogue.
//
// Capability format:
//   { "identifier": "main", "windows": ["main"], "webviews": [], "local": true,
//     "permissions": [ { "facility": "<facility key>",
//                        "permissions": [ "<identifier>" | "default"
//                                       | { "identifier": "...", "allow": [...], "deny": [...] } ] } ] }
// Rows and their permissions are resolved in order; a permission with "allow"/"deny" values adds
// them to what the catalogue entry carries.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/permission_catalogue.h"
#include "runtime/result.h"

namespace vorntext::runtime {

enum class GrantOrigin {
    local,   // the page served from the program's own embedded files
    remote,  // any other page
};

struct CommandGrant {
    GrantOrigin origin = GrantOrigin::local;
    std::vector<std::string> window_patterns;   // globs over the calling window's label
    std::vector<std::string> webview_patterns;  // globs over the calling web view's label
    std::optional<std::uint64_t> scope_id;      // names a CommandScope entry

    bool operator==(const CommandGrant&) const = default;
};

struct ScopeValues {
    std::vector<Json> allow;
    std::vector<Json> deny;

    bool operator==(const ScopeValues&) const = default;
};

// By full command name "plugin:<facility>|<command>", ordered by key.
using CommandGrants = std::map<std::string, std::vector<CommandGrant>, std::less<>>;
// By scope id.
using CommandScope = std::map<std::uint64_t, ScopeValues>;
// By facility name as the bridge spells it ("fs", "opener"); applies to all its commands.
using GlobalScope = std::map<std::string, ScopeValues, std::less<>>;

struct ResolvedCapability {
    CommandGrants allowed;
    CommandGrants denied;
    CommandScope command_scopes;
    GlobalScope global_scopes;
};

// Resolves the capability's permission list against the catalogue. Fails only when the text is
// not a capability in the format above; references that the catalogue lacks grant nothing.
[[nodiscard]] Result<ResolvedCapability> resolve_capability(const PermissionCatalogue& catalogue,
                                                            std::string_view capability_json);

}  // namespace vorntext::runtime
