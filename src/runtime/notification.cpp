#include "runtime/notification.h"

#include <libnotify/notify.h>

#include "runtime/app.h"
#include "runtime/bridge.h"
#include "runtime/gobject.h"

namespace vorntext::runtime {
namespace {

// Whether the running notification server reads markup in bodies (capability "body-markup").
bool server_reads_markup() {
    GList* caps = notify_get_server_caps();
    bool markup = false;
    for (GList* cap = caps; cap != nullptr; cap = cap->next) {
        if (g_strcmp0(static_cast<const char*>(cap->data), "body-markup") == 0) markup = true;
    }
    g_list_free_full(caps, g_free);
    return markup;
}

Status show_notification(const std::string& app_name, const std::string& title, const std::string& body) {
    if (notify_is_initted() == FALSE && notify_init(app_name.c_str()) == FALSE) {
        return make_error("Failed to set up desktop notifications");
    }
    const std::string shown = notification_body(body, server_reads_markup());
    const auto notification = GObjectPtr<NotifyNotification>::adopt(
        notify_notification_new(title.c_str(), shown.empty() ? nullptr : shown.c_str(), nullptr));
    GErrorPtr error;
    if (notify_notification_show(notification.get(), error.out()) == FALSE) {
        return make_error("Failed to show the notification: " + error.message());
    }
    return ok_status();
}

}  // namespace

std::string notification_body(std::string_view text, bool server_reads_markup) {
    if (!server_reads_markup) return std::string(text);
    return take_string(g_markup_escape_text(text.data(), static_cast<gssize>(text.size())));
}

std::string notification_page_script() {
    std::string script = "(() => {\nconst invoke = ";
    script += PAGE_INVOKE_FUNCTION_JS;
    script += R"JS(;
  let permission = "default";
  let settling = false;
  const settle = (value) => {
    settling = true;
    try {
      Notification.permission = value;
    } finally {
      settling = false;
    }
  };

  function Notification(title, options) {
    const record = Object.assign({}, options || {}, { title });
    Object.freeze(record);
    invoke("plugin:notification|notify", { options: record });
  }
  Object.defineProperty(Notification, "permission", {
    enumerable: true,
    get: () => permission,
    set: (value) => {
      if (!settling) throw new Error("Readonly property");
      permission = value;
    },
  });
  Notification.requestPermission = () =>
    invoke("plugin:notification|request_permission").then((answer) => {
      settle(answer === "prompt" || answer === "prompt-with-rationale" ? "default" : answer);
      return answer;
    });
  Object.defineProperty(window, "Notification", { value: Notification, writable: true, configurable: true });

  // Settled once at load. The bridge's relay is another document-start script and may not be
  // listening yet, so a query that found no host is asked once more after this turn. A failed
  // query leaves "default", and the page asks itself when it needs to.
  const query = () => invoke("plugin:notification|is_permission_granted");
  query()
    .catch(() => new Promise((resolve) => setTimeout(resolve, 0)).then(query))
    .then(
      (granted) => settle(granted === null || granted === undefined ? "default" : granted ? "granted" : "denied"),
      () => undefined,
    );
})();
)JS";
    return script;
}

Plugin make_notification_plugin() {
    Plugin plugin;
    plugin.name = "notification";
    plugin.page_scripts.push_back(notification_page_script());
    plugin.commands["is_permission_granted"] = [](CommandCall& call) { call.reply->resolve(true); };
    plugin.commands["request_permission"] = [](CommandCall& call) { call.reply->resolve("granted"); };
    plugin.commands["notify"] = [](CommandCall& call) {
        auto options = object_arg(call.invocation, "options");
        if (!options) return call.reply->reject(options.error());
        const std::string app_name = call.app.context().package_info.name;
        auto shown = show_notification(app_name, string_field(*options, "title").value_or(""),
                                       string_field(*options, "body").value_or(""));
        if (!shown) return call.reply->reject(shown.error());
        call.reply->resolve(nullptr);
    };
    return plugin;
}

}  // namespace vorntext::runtime
