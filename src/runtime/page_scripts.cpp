/*
 * Adds the page scripts of the registered plugins to a window's user content manager, plugin by
 * plugin and each plugin's in the order of its list. A window without a manager gets none.
 */
#include "runtime/page_scripts.h"

#include <webkit2/webkit2.h>

#include "runtime/app.h"
#include "runtime/gobject.h"
#include "runtime/webview_window.h"

namespace vorntext::runtime {
namespace {

using UserScriptPtr = GHandle<WebKitUserScript, webkit_user_script_unref>;

}  // namespace

void add_service_page_scripts(App& app, WebviewWindow& window) {
    WebKitUserContentManager* manager = window.content_manager();
    if (manager == nullptr) return;
    for (const Plugin& plugin : app.plugins()) {
        for (const std::string& source : plugin.page_scripts) {
            // The manager takes its own reference, so this one can go at the end of each pass.
            const UserScriptPtr script(
                webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
            webkit_user_content_manager_add_script(manager, script.get());
        }
    }
}

}  // namespace vorntext::runtime
