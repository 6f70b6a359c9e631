#include "runtime/bridge_webkit.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "runtime/app.h"
#include "runtime/bridge.h"
#include "runtime/gobject.h"
#include "runtime/permission_authority.h"
#include "runtime/test_support.h"
#include "runtime/webview_window.h"

namespace vorntext::runtime {

namespace {

using ScriptReplyPtr = GHandle<WebKitScriptMessageReply, webkit_script_message_reply_unref>;
using UserScriptPtr = GHandle<WebKitUserScript, webkit_user_script_unref>;

// Runs in the bridge's isolated world of the top frame: the only code that can reach the handler.
// A message over the size limit, or one that would put more than the limit on its way at once, is
// refused here: page code cannot make the host hold more than that, whatever it sends. The limits
// and texts come first (relay_script).
constexpr const char* RELAY_BODY = R"js(
  const handler = window.webkit.messageHandlers.vorntext;
  const answer = (detail) => document.dispatchEvent(new CustomEvent("vorntext:answer", { detail }));
  // The size of the text's UTF-8 form, as the host receives it; anything over the limit counts
  // as just over it, so a huge text is never walked.
  const utf8Bytes = (text) => {
    if (text.length > maxMessage) return maxMessage + 1;
    let bytes = text.length;
    for (let i = 0; i < text.length; i++) {
      const unit = text.charCodeAt(i);
      if (unit < 0x80) continue;
      if (unit < 0x800) bytes += 1;
      else if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length &&
               (text.charCodeAt(i + 1) & 0xfc00) === 0xdc00) {
        bytes += 2;
        i++;
      } else bytes += 2;
    }
    return bytes;
  };
  let inFlight = 0;
  document.addEventListener("vorntext:invoke", (event) => {
    const detail = event.detail;
    if (typeof detail !== "string") return;
    const colon = detail.indexOf(":");
    if (colon < 1) return;
    const id = detail.slice(0, colon);
    event.preventDefault();
    const message = detail.slice(colon + 1);
    const bytes = utf8Bytes(message);
    const refused = bytes > maxMessage ? tooLarge : inFlight + bytes > maxInFlight ? tooMuch : null;
    if (refused !== null) {
      queueMicrotask(() => answer("0" + id + ":" + refused));
      return;
    }
    inFlight += bytes;
    handler.postMessage(message).then(
      (value) => {
        inFlight -= bytes;
        answer("1" + id + ":" + (typeof value === "string" ? value : ""));
      },
      (error) => {
        inFlight -= bytes;
        answer("0" + id + ":" + (error instanceof Error ? error.message : String(error)));
      },
    );
  });
})();)js";

std::string relay_script() {
    return "(() => {\n  const maxMessage = " + std::to_string(MAX_MESSAGE_BYTES) +
           ";\n  const maxInFlight = " + std::to_string(MAX_BYTES_IN_FLIGHT) +
           ";\n  const tooLarge = " + answer_text(Json(std::string(MESSAGE_TOO_LARGE_TEXT))) +
           ";\n  const tooMuch = " + answer_text(Json(std::string(TOO_MUCH_IN_FLIGHT_TEXT))) + ";" +
           RELAY_BODY;
}

constexpr const char* DELIVER_BODY = "window.__VORNTEXT_DELIVER__(id, payload);";

// The bridge of one window; owned by its web view (object data), so it goes with the web view.
struct Binding {
    App* app = nullptr;
    std::string label;
    WebKitWebView* web_view = nullptr;  // weak: the web view owns this binding
    // The relay keeps page code within these limits; the host holds to them as well.
    MessageBudget budget;
    // Counts committed documents: a channel belongs to the document that made it.
    std::shared_ptr<std::uint64_t> document = std::make_shared<std::uint64_t>(0);
    SignalConnection message_connection;
    SignalConnection load_connection;
};

// The page's pending promise: answered exactly once (OnceReply), then released.
struct ScriptAnswer {
    ScriptReplyPtr reply;
    GObjectPtr<JSCContext> context;
    std::string command;           // known once the message is parsed; for the test builds' trace only
    MessageBudget::Ticket ticket;  // the message's bytes, held until it is answered
};

// Test builds only (VORNTEXT_TEST_BRIDGE_TRACE): when an answer leaves for the page, so that a
// benchmark can tell the host's part of a round trip from the page's.
void trace_answer(const ScriptAnswer& answer) {
    if (!answer.command.empty()) trace_event("answered " + answer.command);
}

ReplyPtr reply_to(WebKitScriptMessageReply* script_reply, JSCContext* context,
                  std::shared_ptr<ScriptAnswer>& answer) {
    answer = std::make_shared<ScriptAnswer>(
        ScriptAnswer{ScriptReplyPtr(webkit_script_message_reply_ref(script_reply)),
                     GObjectPtr<JSCContext>::ref(context),
                     {},
                     {}});
    return std::make_shared<OnceReply>(
        [answer](const Json& value) {
            const std::string text = answer_text(value);
            auto result =
                GObjectPtr<JSCValue>::adopt(jsc_value_new_string(answer->context.get(), text.c_str()));
            webkit_script_message_reply_return_value(answer->reply.get(), result.get());
            answer->reply.reset();
            answer->ticket.release();
            trace_answer(*answer);
        },
        [answer](const std::string& error) {
            webkit_script_message_reply_return_error_message(answer->reply.get(), error.c_str());
            answer->reply.reset();
            answer->ticket.release();
            trace_answer(*answer);
        });
}

class PageChannel final : public ChannelSender {
public:
    PageChannel(WebKitWebView* web_view, std::shared_ptr<std::uint64_t> document, std::uint32_t id)
        : web_view_(web_view), document_(std::move(document)), opened_in_(*document_), id_(id) {
        g_object_add_weak_pointer(G_OBJECT(web_view_), reinterpret_cast<gpointer*>(&web_view_));
    }
    PageChannel(const PageChannel&) = delete;
    PageChannel& operator=(const PageChannel&) = delete;
    PageChannel(PageChannel&&) = delete;
    PageChannel& operator=(PageChannel&&) = delete;
    ~PageChannel() override {
        if (web_view_ != nullptr) {
            g_object_remove_weak_pointer(G_OBJECT(web_view_), reinterpret_cast<gpointer*>(&web_view_));
        }
    }

    // Messages of a page that has gone (reloaded, navigated) are dropped rather than handed to a
    // new page whose channel happens to have the same id.
    void send(const Json& payload) override {
        if (web_view_ == nullptr || *document_ != opened_in_) return;
        const std::string text = answer_text(payload);
        GVariantDict arguments;
        g_variant_dict_init(&arguments, nullptr);
        g_variant_dict_insert_value(&arguments, "id", g_variant_new_double(static_cast<double>(id_)));
        g_variant_dict_insert_value(&arguments, "payload", g_variant_new_string(text.c_str()));
        webkit_web_view_call_async_javascript_function(web_view_, DELIVER_BODY, -1,
                                                       g_variant_dict_end(&arguments), nullptr, nullptr,
                                                       nullptr, nullptr, nullptr);
    }

private:
    WebKitWebView* web_view_;
    std::shared_ptr<std::uint64_t> document_;
    std::uint64_t opened_in_;
    std::uint32_t id_;
};

// Test builds only (VORNTEXT_TEST_BRIDGE_TRACE): the arrival of every message on the host's clock,
// so that a benchmark can time round trips. The command name only: arguments (the API key above
// all) are never written.
void trace_arrival(const Invocation& invocation) { trace_event(invocation.command); }

gboolean on_message(WebKitUserContentManager* /*manager*/, JSCValue* value,
                    WebKitScriptMessageReply* script_reply, gpointer data) {
    auto& binding = *static_cast<Binding*>(data);
    std::shared_ptr<ScriptAnswer> answer;
    ReplyPtr reply = reply_to(script_reply, jsc_value_get_context(value), answer);
    if (jsc_value_is_string(value) == FALSE) {
        reply->reject("Invalid command message: not a string");
        return TRUE;
    }
    const std::string text = take_string(jsc_value_to_string(value));
    auto ticket = binding.budget.admit(text.size());
    if (!ticket) {
        reply->reject(ticket.error());
        return TRUE;
    }
    answer->ticket = std::move(*ticket);
    // The handler is reachable from the top frame only; its document is what the web view shows.
    const char* uri = webkit_web_view_get_uri(binding.web_view);
    auto invocation = parse_message(text, binding.label, origin_of(uri != nullptr ? uri : ""));
    if (!invocation) {
        reply->reject(invocation.error());
        return TRUE;
    }
    trace_arrival(*invocation);
    if (tracing()) answer->command = invocation->command;
    App& app = *binding.app;
    dispatch_invocation(app, *invocation, reply, app.plugins(), judge_for(app.context().permission_authority),
                        app.invoke_handler());
    return TRUE;
}

void on_load_changed(WebKitWebView* /*web_view*/, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_COMMITTED) ++*static_cast<Binding*>(data)->document;
}

void destroy_binding(gpointer data) {
    auto* binding = static_cast<Binding*>(data);
    unregister_channel_opener(binding->label);
    std::unique_ptr<Binding> owned(binding);
}

}  // namespace

void attach_bridge(App& app, WebviewWindow& window) {
    WebKitWebView* web_view = window.web_view();
    WebKitUserContentManager* manager = window.content_manager();
    if (web_view == nullptr || manager == nullptr) return;

    auto binding = std::make_unique<Binding>();
    binding->app = &app;
    binding->label = window.label();
    binding->web_view = web_view;

    const std::string handler_name = "vorntext";
    const std::string world(BRIDGE_WORLD);
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, handler_name.c_str(),
                                                                           world.c_str());
    UserScriptPtr relay(webkit_user_script_new_for_world(
        relay_script().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world.c_str(), nullptr, nullptr));
    webkit_user_content_manager_add_script(manager, relay.get());
    // The services' page scripts come after the relay, so that they may call the host at once.
    for (const auto& plugin : app.plugins()) {
        for (const auto& source : plugin.page_scripts) {
            UserScriptPtr script(webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                                        nullptr));
            webkit_user_content_manager_add_script(manager, script.get());
        }
    }

    const std::string signal = "script-message-with-reply-received::" + handler_name;
    binding->message_connection = SignalConnection(
        manager, g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), binding.get()));
    binding->load_connection = SignalConnection(
        web_view, g_signal_connect(web_view, "load-changed", G_CALLBACK(on_load_changed), binding.get()));

    register_channel_opener(binding->label,
                            [web_view, document = binding->document](std::uint32_t id) -> ChannelPtr {
                                return std::make_shared<PageChannel>(web_view, document, id);
                            });

    const std::string key = "vorntext-bridge";
    g_object_set_data_full(G_OBJECT(web_view), key.c_str(), binding.release(), destroy_binding);
}

}  // namespace vorntext::runtime
