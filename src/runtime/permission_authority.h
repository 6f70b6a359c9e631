#pragma once
// Decides which platform command a page may call, and with which scope values.
//
// Use from the bridge, for every call:
//   auto judged = authority.judge(invocation.command, window_label, webview_label, local_origin);
//   if (!judged) { reply->reject(judged.error()); return; }  // "Command {name} not allowed by ACL"
//   CommandCall call{app, invocation, reply, judged->allow, judged->deny};
// A command name without "plugin:" is one of the host's own and passes with no scopes; the
// bridge's own internal commands are the bridge's to exempt before asking.
//
// Use from a facility that checks its target:
//   if (!scope_admits(call.scope_allow, call.scope_deny, ScopeKind::path_glob, path)) { refuse }

#include <string_view>
#include <vector>

#include "runtime/bridge.h"
#include "runtime/command_grants.h"
#include "runtime/permission_catalogue.h"
#include "runtime/result.h"

namespace vorntext::runtime {

// The scope values of one admitted call: the command scopes its grants name and its facility's
// global scope, together.
struct AdmittedScopes {
    std::vector<Json> allow;
    std::vector<Json> deny;
};

class PermissionAuthority {
public:
    PermissionAuthority(PermissionCatalogue catalogue, ResolvedCapability grants);

    // Refuses with "Command {name} not allowed by ACL" unless a grant of the command matches the
    // page's origin and its window label (or web-view label).
    [[nodiscard]] Result<AdmittedScopes> judge(std::string_view command, std::string_view window,
                                               std::string_view webview, bool local_origin) const;

    [[nodiscard]] const PermissionCatalogue& catalogue() const { return catalogue_; }
    [[nodiscard]] const ResolvedCapability& grants() const { return grants_; }

private:
    PermissionCatalogue catalogue_;
    ResolvedCapability grants_;
};

// The catalogue, then the grants of window "main" from its capability text, then the authority.
[[nodiscard]] Result<PermissionAuthority> build_permission_authority(std::string_view capability_main_json);

// The bridge's judge for this authority: the sender's window label stands for its window and its
// web view alike, and only a page of the program's own origin counts as local content.
[[nodiscard]] Judge judge_for(const PermissionAuthority& authority);

enum class ScopeKind {
    url_regex,  // {"url": ECMAScript regular expression over the whole target}: the shell's open
    url_glob,   // {"url": glob, "*" runs over everything}: the opener facility
    path_glob,  // {"path": glob over the normalised path}: the file-system facility; a path with a
                // control character is admitted by nothing
};

// True when at least one allow value of the kind admits the target and no deny value does.
[[nodiscard]] bool scope_admits(const std::vector<Json>& allow, const std::vector<Json>& deny, ScopeKind kind,
                                std::string_view target);
[[nodiscard]] bool scope_admits(const AdmittedScopes& scopes, ScopeKind kind, std::string_view target);

}  // namespace vorntext::runtime
