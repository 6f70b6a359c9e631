/*
 * Shows page notifications through the desktop's notification server on the session D-Bus, and
 * supplies the script that gives the page its Notification object. A "notify" command shortens the
 * texts and hands a pair of functions to a paced runner: one sends the notification, the other
 * rejects the reply as replaced. Sending takes two asynchronous calls in a row, because the
 * server's capabilities decide how the body must be written. The command's reply travels with the
 * texts through both calls and is answered where the chain ends, at the first failure or once the
 * server accepts.
 */
#include "runtime/notification.h"

#include <gio/gio.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "runtime/app.h"
#include "runtime/bridge.h"
#include "runtime/gobject.h"

namespace vorntext::runtime {
namespace {

// Serves as both the bus name and the interface name in the calls below.
constexpr const char* kServerName = "org.freedesktop.Notifications";
constexpr const char* kServerPath = "/org/freedesktop/Notifications";
constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr const char* kEllipsis = "\xE2\x80\xA6";     // U+2026

// GDBus puts the remote error's D-Bus name in front of its message. Stripping removes that prefix
// inside the GError itself, so it must come before message() is read.
std::string failure_text(const GErrorPtr& error) {
    if (error && g_dbus_error_is_remote_error(error.get()) != FALSE)
        g_dbus_error_strip_remote_error(error.get());
    return "Failed to show the notification: " + error.message();
}

// One notification on its way to the server: first its capabilities, then the notification.
struct Delivery {
    GObjectPtr<GDBusConnection> bus;
    std::string app_name;
    std::string title;
    std::string body;
    ReplyPtr reply;
};

// Takes back the Delivery that release() passed as user data, so it is freed on either return. The
// id the server answers with is not kept.
void on_notified(GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<Delivery> delivery(static_cast<Delivery*>(data));
    GErrorPtr error;
    const GVariantPtr answer(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    if (!answer) return delivery->reply->reject(failure_text(error));
    delivery->reply->resolve(nullptr);
}

void on_capabilities(GObject* source, GAsyncResult* result, gpointer data) {
    // Not const, unlike in on_notified: on success, ownership moves on to the second call.
    std::unique_ptr<Delivery> delivery(static_cast<Delivery*>(data));
    GErrorPtr error;
    const GVariantPtr answer(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    if (!answer) return delivery->reply->reject(failure_text(error));
    bool markup = false;
    GVariantIter* capabilities = nullptr;
    const char* capability = nullptr;
    // The call demanded the reply type "(as)", so this format is sure to match. It allocates the
    // iterator, which has to be freed after the loop.
    g_variant_get(answer.get(), "(as)", &capabilities);
    // "&s" borrows each string from the answer, so none is freed here and none may outlive it.
    while (g_variant_iter_next(capabilities, "&s", &capability)) {
        if (g_strcmp0(capability, "body-markup") == 0) markup = true;
    }
    g_variant_iter_free(capabilities);

    const std::string body = notification_body(delivery->body, markup);
    GVariantBuilder hints;
    g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
    // The 0 means that no earlier notification is replaced, the null pointer makes an empty action
    // list, and -1 leaves the display time to the server. The new variant is floating and the call
    // below consumes it, so it needs no unref.
    GVariant* arguments = g_variant_new("(susssasa{sv}i)", delivery->app_name.c_str(), 0U, "",
                                        delivery->title.c_str(), body.c_str(), nullptr, &hints, -1);
    // Fetched before the call, since release() empties the unique_ptr and arguments are evaluated
    // in no fixed order.
    GDBusConnection* bus = delivery->bus.get();
    g_dbus_connection_call(bus, kServerName, kServerPath, kServerName, "Notify", arguments,
                           G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_notified,
                           delivery.release());
}

void deliver(const std::string& app_name, const std::string& title, const std::string& body, ReplyPtr reply) {
    GErrorPtr error;
    auto bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
    if (!bus) return reply->reject(failure_text(error));
    // Taken before the move below leaves `bus` empty; the Delivery then holds the reference.
    GDBusConnection* connection = bus.get();
    auto delivery =
        std::make_unique<Delivery>(Delivery{std::move(bus), app_name, title, body, std::move(reply)});
    g_dbus_connection_call(connection, kServerName, kServerPath, kServerName, "GetCapabilities", nullptr,
                           G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_capabilities,
                           delivery.release());
}

// Paces the notifications of the whole program; main thread only.
class Notifier {
public:
    // Shortens first, so the queued function owns its final texts. Both functions share the reply,
    // so the page gets an answer whether its notification is sent or replaced.
    void submit(std::string app_name, const std::string& title, const std::string& body,
                const ReplyPtr& reply) {
        auto title_shown = shorten_notification_text(title, TITLE_LIMIT);
        auto body_shown = shorten_notification_text(body, BODY_LIMIT);
        runner_->submit({[app_name = std::move(app_name), title_shown = std::move(title_shown),
                          body_shown = std::move(body_shown),
                          reply] { deliver(app_name, title_shown, body_shown, reply); },
                         [reply] { reply->reject(std::string(REPLACED_NOTIFICATION_TEXT)); }});
    }

private:
    std::shared_ptr<PacedRunner> runner_ =
        std::make_shared<PacedRunner>(NOTIFICATION_BURST, NOTIFICATION_INTERVAL);
};

}  // namespace

// Escaping keeps characters such as "&" literal on a server that parses markup; a server that
// doesn't would show the entities themselves. The length is passed because a string_view need not
// end in NUL.
std::string notification_body(std::string_view text, bool server_reads_markup) {
    if (!server_reads_markup) return std::string(text);
    return take_string(g_markup_escape_text(text.data(), static_cast<gssize>(text.size())));
}

// The limit counts code points, ellipsis included. With limit 3, "abc" stays whole, while "abcd"
// becomes "ab" and an ellipsis: at "c" one place is left and more text follows.
std::string shorten_notification_text(std::string_view text, std::size_t limit) {
    std::string shown;
    std::size_t characters = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        // The text came through the bridge as JSON, so it is valid UTF-8: a lead byte tells the length.
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (characters + 1 == limit && at + length < text.size()) {
            shown += kEllipsis;
            return shown;
        }
        // Reached only with a limit of 0, which gives an empty string; the check above handles
        // longer limits.
        if (characters == limit) break;
        // The texts are later passed on with c_str(), where a NUL would cut off everything after
        // it.
        if (lead == 0) {
            shown += kReplacement;
        } else {
            shown.append(text.substr(at, length));
        }
        at += length;
        ++characters;
    }
    return shown;
}

// The shared invoke function is pasted in after "const invoke = ", so it must be a JavaScript
// expression. In the script, `settling` is true only while settle() assigns, which lets the setter
// throw when page code writes to `permission`.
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
    // Permission is granted without asking the user, so the script's query at load settles on
    // "granted".
    plugin.commands["is_permission_granted"] = [](CommandCall& call) { call.reply->resolve(true); };
    plugin.commands["request_permission"] = [](CommandCall& call) { call.reply->resolve("granted"); };
    // One Notifier is shared by every "notify" call, so they're all paced together; the command's
    // capture keeps it alive.
    auto notifier = std::make_shared<Notifier>();
    plugin.commands["notify"] = [notifier](CommandCall& call) {
        auto options = object_arg(call.invocation, "options");
        if (!options) return call.reply->reject(options.error());
        notifier->submit(call.app.context().package_info.name, string_field(*options, "title").value_or(""),
                         string_field(*options, "body").value_or(""), call.reply);
    };
    return plugin;
}

}  // namespace vorntext::runtime
