#include "runtime/notification.h"

#include <libnotify/notify.h>

#include "runtime/app.h"
#include "runtime/bridge.h"
#include "runtime/gobject.h"

namespace vorntext::runtime {
namespace {

Status show_notification(const std::string& app_name, const std::string& title, const std::string& body) {
    if (notify_is_initted() == FALSE && notify_init(app_name.c_str()) == FALSE) {
        return make_error("Failed to set up desktop notifications");
    }
    const std::string markup = notification_body_markup(body);
    const auto notification = GObjectPtr<NotifyNotification>::adopt(
        notify_notification_new(title.c_str(), markup.empty() ? nullptr : markup.c_str(), nullptr));
    GErrorPtr error;
    if (notify_notification_show(notification.get(), error.out()) == FALSE) {
        return make_error("Failed to show the notification: " + error.message());
    }
    return ok_status();
}

// The text field of the options record, or "" when it is absent or not text.
std::string text_field(const Json& options, const char* name) {
    const auto found = options.find(name);
    return found != options.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

std::string notification_body_markup(std::string_view text) {
    return take_string(g_markup_escape_text(text.data(), static_cast<gssize>(text.size())));
}

std::string notification_page_script() {
    return R"JS((() => {
  const bridge = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.vorntext;
  if (!bridge) return;
  const invoke = (cmd, args) =>
    bridge.postMessage(JSON.stringify({ cmd, args })).then(
      (reply) => (typeof reply === "string" && reply !== "" ? JSON.parse(reply) : null),
      (error) => Promise.reject(error instanceof Error ? error.message : String(error)),
    );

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

  // Settled once at load; a failed query leaves "default", so the page asks again when it needs to.
  invoke("plugin:notification|is_permission_granted").then(
    (granted) => settle(granted === null || granted === undefined ? "default" : granted ? "granted" : "denied"),
    () => undefined,
  );
})();
)JS";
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
        auto shown = show_notification(app_name, text_field(*options, "title"), text_field(*options, "body"));
        if (!shown) return call.reply->reject(shown.error());
        call.reply->resolve(nullptr);
    };
    return plugin;
}

}  // namespace vorntext::runtime
