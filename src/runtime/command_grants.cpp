/*
 * Turns a capability's JSON text into command grants, denials and scope values. resolve_capability
 * checks the outer fields first, then walks the rows in order, reduces each permission item to a
 * Reference and asks the catalogue which permissions it stands for. Values from the catalogue and
 * from the reference are joined, then go either to a numbered scope that grants point to or to a
 * facility-wide scope. The first malformed part ends the work with an error, so a caller gets a
 * whole result or none.
 */
#include "runtime/command_grants.h"

#include <utility>

namespace vorntext::runtime {
namespace {

// Both spellings of a permission in one shape: a plain text becomes an identifier with two empty
// lists.
struct Reference {
    std::string identifier;
    std::vector<Json> allow;
    std::vector<Json> deny;
};

Error capability_error(std::string_view what) { return make_error("capability: " + std::string(what)); }

// A missing field gives an empty list, so callers cannot tell it from one written as []. A single
// item that is not a text fails the whole list.
Result<std::vector<std::string>> read_labels(const Json& capability, const char* field) {
    std::vector<std::string> labels;
    const auto found = capability.find(field);
    if (found == capability.end()) return labels;
    if (!found->is_array()) return capability_error(std::string(field) + " must be a list of texts");
    for (const Json& label : *found) {
        if (!label.is_string()) return capability_error(std::string(field) + " must be a list of texts");
        labels.push_back(label.get<std::string>());
    }
    return labels;
}

// The values stay raw JSON: only the list around them is checked, not what they hold.
Result<std::vector<Json>> read_values(const Json& reference, const char* field) {
    const auto found = reference.find(field);
    if (found == reference.end()) return std::vector<Json>{};
    if (!found->is_array()) return capability_error(std::string(field) + " must be a list of scope values");
    return std::vector<Json>(found->begin(), found->end());
}

Result<Reference> read_reference(const Json& item) {
    if (item.is_string()) return Reference{item.get<std::string>(), {}, {}};
    // The order of the tests matters: operator[] on a const object needs the key to exist, so
    // contains() comes first.
    if (!item.is_object() || !item.contains("identifier") || !item["identifier"].is_string()) {
        return capability_error("a permission is a text or an object with an identifier");
    }
    auto allow = read_values(item, "allow");
    if (!allow) return Error{allow.error()};
    auto deny = read_values(item, "deny");
    if (!deny) return Error{deny.error()};
    return Reference{item["identifier"].get<std::string>(), std::move(allow.value()),
                     std::move(deny.value())};
}

// For values that may be absent: no list adds nothing.
void append(std::vector<Json>& to, const std::optional<std::vector<Json>>& values) {
    if (values) to.insert(to.end(), values->begin(), values->end());
}

void append(std::vector<Json>& to, const std::vector<Json>& values) {
    to.insert(to.end(), values.begin(), values.end());
}

}  // namespace

Result<ResolvedCapability> resolve_capability(const PermissionCatalogue& catalogue,
                                              std::string_view capability_json) {
    // With exceptions off, malformed text comes back as a discarded value, which the next line
    // turns into an error.
    const Json capability = Json::parse(capability_json, nullptr, /*allow_exceptions=*/false);
    if (capability.is_discarded() || !capability.is_object()) return capability_error("not a JSON object");

    const auto local = capability.find("local");
    if (local == capability.end() || !local->is_boolean() || !local->get<bool>()) {
        // Remote pages are granted nothing, so only capabilities for local content exist.
        return capability_error("\"local\" must be true");
    }
    auto windows = read_labels(capability, "windows");
    if (!windows) return Error{windows.error()};
    auto webviews = read_labels(capability, "webviews");
    if (!webviews) return Error{webviews.error()};
    const auto rows = capability.find("permissions");
    if (rows == capability.end() || !rows->is_array()) return capability_error("permissions must be a list");

    ResolvedCapability resolved;
    // Ids are unique only within one result: each call starts again at 1, so two results cannot be
    // merged by id as they are.
    std::uint64_t next_scope_id = 1;
    for (const Json& row : *rows) {
        if (!row.is_object() || !row.contains("facility") || !row["facility"].is_string() ||
            !row.contains("permissions") || !row["permissions"].is_array()) {
            return capability_error("a row names a facility and a list of permissions");
        }
        const std::string facility_key = row["facility"].get<std::string>();
        for (const Json& item : row["permissions"]) {
            auto reference = read_reference(item);
            if (!reference) return Error{reference.error()};

            // One reference may stand for several permissions, and each gets its own copy of the
            // reference's values. If it resolves to none, the loop adds nothing.
            for (const ResolvedPermission& resolved_permission :
                 catalogue.resolve(facility_key, reference->identifier)) {
                const PermissionEntry& permission = *resolved_permission.permission;
                ScopeValues scope;
                append(scope.allow, permission.scope_allow);
                append(scope.allow, reference->allow);
                append(scope.deny, permission.scope_deny);
                append(scope.deny, reference->deny);

                // Without commands there is no grant to carry a scope id, so the values join the
                // scope of the facility the catalogue names for this permission.
                if (permission.allowed_commands.empty() && permission.denied_commands.empty()) {
                    // The entry exists even when the permission brings no values.
                    ScopeValues& global = resolved.global_scopes[std::string(
                        bridge_facility_name(resolved_permission.facility_key))];
                    append(global.allow, scope.allow);
                    append(global.deny, scope.deny);
                    continue;
                }

                CommandGrant grant{GrantOrigin::local, windows.value(), webviews.value(), std::nullopt};
                // An id is used up only when there are values: of three permissions where the
                // second has none, the grants carry 1, no id, and 2.
                if (!scope.allow.empty() || !scope.deny.empty()) {
                    grant.scope_id = next_scope_id++;
                    resolved.command_scopes.emplace(*grant.scope_id, std::move(scope));
                }
                // Grants for the same command pile up in the order they are resolved, duplicates
                // included.
                for (const std::string& command : permission.allowed_commands) {
                    resolved.allowed[bridge_command_name(resolved_permission.facility_key, command)]
                        .push_back(grant);
                }
                // Denied commands carry the same grant, scope id included. Nothing is taken out of
                // the allowed map, so a command named on both sides appears in both.
                for (const std::string& command : permission.denied_commands) {
                    resolved.denied[bridge_command_name(resolved_permission.facility_key, command)].push_back(
                        grant);
                }
            }
        }
    }
    return resolved;
}

}  // namespace vorntext::runtime
