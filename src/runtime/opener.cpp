#include "runtime/opener.h"

#include <gio/gio.h>

#include "runtime/bridge.h"
#include "runtime/permission_authority.h"
#include "runtime/shell.h"

namespace vorntext::runtime {

std::string opener_page_script() {
    std::string script = "(() => {\nconst invoke = ";
    script += PAGE_INVOKE_FUNCTION_JS;
    script += R"JS(;
  document.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0) return;
    const link = event.target instanceof Element ? event.target.closest("a") : null;
    if (!link || !link.href) return;
    const newWindow = String(link.target).toLowerCase() === "_blank";
    if (!newWindow && !event.ctrlKey && !event.shiftKey) return;
    if (!/^(https?:\/\/|mailto:|tel:)/i.test(link.href)) return;
    event.preventDefault();
    invoke("plugin:opener|open_url", { url: link.href }).catch((error) => console.error(error));
  });
})();
)JS";
    return script;
}

Plugin make_opener_plugin() {
    Plugin plugin;
    plugin.name = "opener";
    plugin.page_scripts.push_back(opener_page_script());
    plugin.commands["open_url"] = [](CommandCall& call) {
        auto url = string_arg(call.invocation, "url");
        if (!url) return call.reply->reject(url.error());
        auto with = optional_string_arg(call.invocation, "with");
        if (!with) return call.reply->reject(with.error());
        if (with->has_value()) return call.reply->reject("Opening with a named program is not supported");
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
