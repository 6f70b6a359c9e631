/*
 * Opens links in the default handler at a page's request. The page script turns matching link
 * clicks into open_url calls. The command then puts the URL through the named-program check, the
 * scope and the shell's target rules, in that order, and the first refusal rejects the call and
 * ends it. Only a target that passed all three goes to launch_open_target, along with the reply.
 */
#include "runtime/opener.h"

#include "runtime/bridge.h"
#include "runtime/permission_authority.h"
#include "runtime/shell.h"

namespace vorntext::runtime {

std::string opener_page_script() {
    return link_click_page_script(
        R"JS(String(link.target).toLowerCase() === "_blank" || event.ctrlKey || event.shiftKey)JS",
        "plugin:opener|open_url", "url");
}

Plugin make_opener_plugin() {
    Plugin plugin;
    plugin.name = "opener";
    plugin.page_scripts.push_back(opener_page_script());
    plugin.commands["open_url"] = [](CommandCall& call) {
        auto url = string_arg(call.invocation, "url");
        if (!url) return call.reply->reject(url.error());
        if (auto refused = refuse_named_program(call.invocation); !refused) {
            return call.reply->reject(refused.error());
        }
        // The scope judges the URL as the page sent it; what is launched is the target
        // check_open_target returns.
        if (!scope_admits(call.scope_allow, call.scope_deny, ScopeKind::url_glob, *url)) {
            return call.reply->reject("Not allowed to open \"" + *url +
                                      "\": it is outside the opener's scope");
        }
        // The scope admits links only; the shell's rules refuse what a glob lets through (an
        // "http://" with no host, control characters).
        auto target = check_open_target(*url, [](const std::string&) { return false; });
        if (!target) return call.reply->reject(target.error());
        launch_open_target(*target, call.reply);
    };
    return plugin;
}

}  // namespace vorntext::runtime
