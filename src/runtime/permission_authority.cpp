/*
 * Judges whether a page may call a platform command and collects the scope values that go with it.
 * The authority is built from the catalogue and the capability text, and judge_for wraps it as the
 * bridge's judge. judge picks the grants that fit the sender and merges their scopes; facilities
 * later pass those lists to scope_admits to check a concrete URL or path. Nothing changes the
 * authority's state after it is built.
 */
#include "runtime/permission_authority.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "runtime/bridge.h"
#include "runtime/file_paths.h"
#include "runtime/scope_match.h"

namespace vorntext::runtime {
namespace {

constexpr std::string_view plugin_prefix = "plugin:";

Error not_allowed(std::string_view command) {
    return make_error("Command " + std::string(command) + " not allowed by ACL");
}

bool any_label_matches(const std::vector<std::string>& patterns, std::string_view label) {
    return std::any_of(patterns.begin(), patterns.end(), [label](const std::string& pattern) {
        return glob_matches(pattern, label, GlobSeparators::none);
    });
}

// "plugin:fs|read_dir" -> "fs"
std::string_view facility_of(std::string_view command) {
    // The caller must have checked the prefix, since it is cut off unseen. Without a "|" the whole
    // rest counts as the facility.
    command.remove_prefix(plugin_prefix.size());
    return command.substr(0, command.find('|'));
}

void append(std::vector<Json>& to, const std::vector<Json>& values) {
    to.insert(to.end(), values.begin(), values.end());
}

// A value that lacks the key of the kind asked for, such as a path value judged as a URL, does not
// match, so as a deny value it refuses nothing.
bool value_admits(const Json& value, ScopeKind kind, std::string_view target,
                  const std::optional<std::string>& normalized_path) {
    switch (kind) {
        case ScopeKind::url_regex: {
            const auto pattern = string_field(value, "url");
            return pattern && regex_matches_whole(*pattern, target);
        }
        case ScopeKind::url_glob: {
            const auto pattern = string_field(value, "url");
            return pattern && glob_matches(*pattern, target, GlobSeparators::none);
        }
        case ScopeKind::path_glob: {
            const auto pattern = string_field(value, "path");
            return pattern && normalized_path &&
                   glob_matches(*pattern, *normalized_path, GlobSeparators::path);
        }
    }
    return false;
}

}  // namespace

PermissionAuthority::PermissionAuthority(PermissionCatalogue catalogue, ResolvedCapability grants)
    : catalogue_(std::move(catalogue)), grants_(std::move(grants)) {}

Result<AdmittedScopes> PermissionAuthority::judge(std::string_view command, std::string_view window,
                                                  std::string_view webview, bool local_origin) const {
    if (!command.starts_with(plugin_prefix)) return AdmittedScopes{};
    // Denials are looked up before grants and regardless of origin and window, so a denied command
    // stays refused whatever else grants it.
    if (grants_.denied.contains(command)) return not_allowed(command);

    const auto found = grants_.allowed.find(command);
    if (found == grants_.allowed.end()) return not_allowed(command);

    const GrantOrigin origin = local_origin ? GrantOrigin::local : GrantOrigin::remote;
    AdmittedScopes scopes;
    std::vector<std::uint64_t> scope_ids;
    bool kept = false;
    for (const CommandGrant& grant : found->second) {
        // A grant for local pages does not serve remote ones, nor the other way round.
        if (grant.origin != origin) continue;
        // One matching label is enough, either the window's or the web view's.
        if (!any_label_matches(grant.window_patterns, window) &&
            !any_label_matches(grant.webview_patterns, webview)) {
            continue;
        }
        kept = true;
        // Several grants may name the same scope; each id is kept once, in the order first met, so
        // its values are not added twice.
        if (grant.scope_id &&
            std::find(scope_ids.begin(), scope_ids.end(), *grant.scope_id) == scope_ids.end()) {
            scope_ids.push_back(*grant.scope_id);
        }
    }
    // The command is granted, but to another origin or window; the answer is the same as for one
    // not granted at all.
    if (!kept) return not_allowed(command);

    for (const std::uint64_t id : scope_ids) {
        if (const auto scope = grants_.command_scopes.find(id); scope != grants_.command_scopes.end()) {
            append(scopes.allow, scope->second.allow);
            append(scopes.deny, scope->second.deny);
        }
    }
    // The facility's global scope is added even when the matching grants name no scope of their
    // own.
    if (const auto global = grants_.global_scopes.find(facility_of(command));
        global != grants_.global_scopes.end()) {
        append(scopes.allow, global->second.allow);
        append(scopes.deny, global->second.deny);
    }
    return scopes;
}

Result<PermissionAuthority> build_permission_authority(std::string_view capability_main_json) {
    PermissionCatalogue catalogue = PermissionCatalogue::build();
    // The grants are resolved before the catalogue is moved into the authority, as resolving reads
    // it.
    auto grants = resolve_capability(catalogue, capability_main_json);
    if (!grants) return Error{grants.error()};
    return PermissionAuthority(std::move(catalogue), std::move(grants.value()));
}

Judge judge_for(const PermissionAuthority& authority) {
    // The judge holds the authority by reference, so the authority must outlive it and stay where
    // it is.
    return [&authority](const Invocation& invocation) -> Result<Admission> {
        const bool local = invocation.origin == PROGRAM_ORIGIN;
        auto judged =
            authority.judge(invocation.command, invocation.window_label, invocation.window_label, local);
        if (!judged) return make_error(judged.error());
        return Admission{std::move(judged->allow), std::move(judged->deny)};
    };
}

bool scope_admits(const std::vector<Json>& allow, const std::vector<Json>& deny, ScopeKind kind,
                  std::string_view target) {
    std::optional<std::string> normalized_path;
    if (kind == ScopeKind::path_glob) {
        // The system would read such a path cut short or otherwise than the pattern does.
        if (!check_path_text(target)) return false;
        normalized_path = normalize_scope_path(target);
        // A path that climbs out of its start cannot be judged against any pattern.
        if (!normalized_path) return false;
    }
    const auto admits = [&](const Json& value) { return value_admits(value, kind, target, normalized_path); };
    // An empty allow list admits nothing, and one matching deny value outweighs any number of
    // allow values.
    return std::any_of(allow.begin(), allow.end(), admits) && std::none_of(deny.begin(), deny.end(), admits);
}

bool scope_admits(const AdmittedScopes& scopes, ScopeKind kind, std::string_view target) {
    return scope_admits(scopes.allow, scopes.deny, kind, target);
}

}  // namespace vorntext::runtime
