#include "runtime/shortcut_portal.h"

#include <gio/gio.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "runtime/app.h"
#include "runtime/gobject.h"
#include "runtime/test_support.h"

namespace vorntext::runtime {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kShortcutsInterface = "org.freedesktop.portal.GlobalShortcuts";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
constexpr const char* kSessionInterface = "org.freedesktop.portal.Session";
constexpr const char* kRegistryInterface = "org.freedesktop.host.portal.Registry";

// How long a request may wait for its answer. The desktop may ask the user first, so it is
// generous; past it the registration counts as refused, so that the page's fallback runs and the
// next registration gets its turn.
constexpr guint kResponseTimeLimitMs = 20000;

// The id under which the desktop remembers a key (and the user's choice for it) between runs.
std::string shortcut_id(const Accelerator& accelerator) { return accelerator.text(); }

std::string description(const Accelerator& accelerator) { return "VornText hot-key " + accelerator.text(); }

// A request's answer: the response code (0 granted, 1 cancelled by the user, 2 other) and the
// results; nothing when the portal could not be asked at all.
struct Response {
    guint32 code = 2;
    GVariantPtr results;
};
using ResponseHandler = std::function<void(std::optional<Response>)>;

// One portal request in flight: its answer comes as a Response signal on the request's own
// object path, which is subscribed before the call so that no answer can slip by.
struct PendingRequest {
    GObjectPtr<GDBusConnection> bus;
    ResponseHandler handler;
    std::string path;
    guint subscription = 0;
    guint time_limit = 0;
    bool answered = false;

    void finish(std::optional<Response> response) {
        if (answered) return;
        answered = true;
        unsubscribe();
        if (time_limit != 0) g_source_remove(std::exchange(time_limit, 0));
        auto handler_now = std::move(handler);
        handler_now(std::move(response));
    }
    void unsubscribe() {
        if (subscription != 0)
            g_dbus_connection_signal_unsubscribe(bus.get(), std::exchange(subscription, 0));
    }
};
using PendingPtr = std::shared_ptr<PendingRequest>;

void free_pending_box(gpointer box) {
    const std::unique_ptr<PendingPtr> owned(static_cast<PendingPtr*>(box));
}

void on_response(GDBusConnection* /*bus*/, const gchar* /*sender*/, const gchar* /*path*/,
                 const gchar* /*interface*/, const gchar* /*signal*/, GVariant* parameters, gpointer box) {
    const PendingPtr pending = *static_cast<PendingPtr*>(box);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return pending->finish(std::nullopt);
    Response response;
    GVariant* results = nullptr;
    g_variant_get(parameters, "(u@a{sv})", &response.code, &results);
    response.results.reset(results);
    pending->finish(std::move(response));
}

void subscribe_response(const PendingPtr& pending) {
    pending->unsubscribe();
    pending->subscription = g_dbus_connection_signal_subscribe(
        pending->bus.get(), kPortalName, kRequestInterface, "Response", pending->path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, &on_response, std::make_unique<PendingPtr>(pending).release(),
        &free_pending_box);
}

void on_request_sent(GObject* source, GAsyncResult* result, gpointer box) {
    const std::unique_ptr<PendingPtr> owned(static_cast<PendingPtr*>(box));
    const PendingPtr& pending = *owned;
    GErrorPtr error;
    const GVariantPtr reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    if (!reply) return pending->finish(std::nullopt);
    const char* handle = nullptr;
    g_variant_get(reply.get(), "(&o)", &handle);  // the call's reply type was checked by GIO
    // A portal older than the handle_token rule answers on a path of its own choosing.
    if (!pending->answered && handle != nullptr && pending->path != handle) {
        pending->path = handle;
        subscribe_response(pending);
    }
}

// The request path the portal builds from our bus name and `token`.
std::string request_path(GDBusConnection* bus, const std::string& token) {
    std::string sender =
        g_dbus_connection_get_unique_name(bus) != nullptr ? g_dbus_connection_get_unique_name(bus) : "";
    if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
    std::ranges::replace(sender, '.', '_');
    return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

GVariant* string_value(const std::string& text) { return g_variant_new_string(text.c_str()); }

}  // namespace

struct ShortcutPortal::State : std::enable_shared_from_this<ShortcutPortal::State> {
    struct Registration {
        Accelerator accelerator;
        std::string id;
        ChannelPtr channel;
        bool held = false;
    };
    struct Waiting {
        std::vector<Accelerator> accelerators;
        ChannelPtr channel;
        std::function<void(Status)> done;
        unsigned generation = 0;
    };
    enum class Session : std::uint8_t { none, opening, open };

    explicit State(App& owner) : app(owner) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    State(State&&) = delete;
    State& operator=(State&&) = delete;
    ~State() {
        if (!bus) return;
        for (guint subscription : {activated, deactivated}) {
            if (subscription != 0) g_dbus_connection_signal_unsubscribe(bus.get(), subscription);
        }
        if (session == Session::open) {
            g_dbus_connection_call(bus.get(), kPortalName, session_path.c_str(), kSessionInterface, "Close",
                                   nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
            g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
        }
    }

    App& app;
    GObjectPtr<GDBusConnection> bus;
    Session session = Session::none;
    std::string session_path;
    std::set<std::string> bound;  // ids the desktop bound to this session
    std::vector<Registration> registrations;
    std::vector<Waiting> waiting;  // registrations asked for while the session opens
    std::deque<Waiting> queued;    // registrations asked for while a bind is in flight
    bool binding = false;
    guint activated = 0;
    guint deactivated = 0;
    unsigned next_token = 0;
    unsigned generation = 0;  // unregister_all starts a new one: older answers register nothing

    std::string new_token() { return "vorntext" + std::to_string(++next_token); }

    // Sends `method` with `parameters` made for the request's token; `handler` gets the answer.
    void request(const char* method, const std::function<GVariant*(const std::string&)>& parameters,
                 ResponseHandler handler) {
        auto pending = std::make_shared<PendingRequest>();
        pending->bus = bus;
        pending->handler = std::move(handler);
        const std::string token = new_token();
        pending->path = request_path(bus.get(), token);
        subscribe_response(pending);
        pending->time_limit = g_timeout_add_full(
            G_PRIORITY_DEFAULT, kResponseTimeLimitMs,
            [](gpointer box) {
                const PendingPtr pending_now = *static_cast<PendingPtr*>(box);
                pending_now->time_limit = 0;  // this source ends with this call
                pending_now->finish(std::nullopt);
                return G_SOURCE_REMOVE;
            },
            std::make_unique<PendingPtr>(pending).release(), &free_pending_box);
        g_dbus_connection_call(bus.get(), kPortalName, kPortalPath, kShortcutsInterface, method,
                               parameters(token), G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                               &on_request_sent, std::make_unique<PendingPtr>(pending).release());
    }

    bool connect() {
        if (bus) return true;
        GErrorPtr error;
        bus = GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
        if (!bus) return false;
        // Desktops know a program that runs outside a sandbox only by the id it registers first.
        const std::string& app_id = app.context().configuration.identifier;
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_dbus_connection_call(bus.get(), kPortalName, kPortalPath, kRegistryInterface, "Register",
                               g_variant_new("(sa{sv})", app_id.c_str(), &options), nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
        return true;
    }

    void open_session() {
        if (session != Session::none) return;
        session = Session::opening;
        const std::weak_ptr<State> weak = weak_from_this();
        const std::string session_token = new_token();
        request(
            "CreateSession",
            [&session_token](const std::string& token) {
                GVariantBuilder options;
                g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
                g_variant_builder_add(&options, "{sv}", "handle_token", string_value(token));
                g_variant_builder_add(&options, "{sv}", "session_handle_token", string_value(session_token));
                return g_variant_new("(a{sv})", &options);
            },
            [weak](std::optional<Response> response) {
                if (auto self = weak.lock()) self->session_opened(std::move(response));
            });
    }

    void session_opened(std::optional<Response> response) {
        const char* path = nullptr;
        if (response && response->code == 0 && response->results) {
            // Portals answer the handle as a string, some as an object path; a string that is no
            // object path is no session.
            if (!g_variant_lookup(response->results.get(), "session_handle", "&s", &path)) {
                g_variant_lookup(response->results.get(), "session_handle", "&o", &path);
            }
            if (path != nullptr && g_variant_is_object_path(path) == FALSE) path = nullptr;
        }
        auto now = std::exchange(waiting, {});
        if (path == nullptr) {
            session = Session::none;  // a later registration asks again
            for (auto& entry : now) entry.done(make_error(not_bound_text(entry.accelerators.front())));
            return;
        }
        session = Session::open;
        session_path = path;
        listen();
        for (auto& entry : now) bind(std::move(entry));
    }

    void listen() {
        const auto subscribe = [this](const char* signal, GDBusSignalCallback callback) {
            return g_dbus_connection_signal_subscribe(
                bus.get(), kPortalName, kShortcutsInterface, signal, kPortalPath, nullptr,
                G_DBUS_SIGNAL_FLAGS_NONE, callback,
                std::make_unique<std::weak_ptr<State>>(weak_from_this()).release(), [](gpointer box) {
                    const std::unique_ptr<std::weak_ptr<State>> owned(
                        static_cast<std::weak_ptr<State>*>(box));
                });
        };
        activated = subscribe("Activated", &State::on_activated);
        deactivated = subscribe("Deactivated", &State::on_deactivated);
    }

    static std::shared_ptr<State> from_box(gpointer box) {
        return static_cast<std::weak_ptr<State>*>(box)->lock();
    }

    static void on_activated(GDBusConnection* /*bus*/, const gchar* /*sender*/, const gchar* /*path*/,
                             const gchar* /*interface*/, const gchar* /*signal*/, GVariant* parameters,
                             gpointer box) {
        if (auto self = from_box(box)) self->key_event(parameters, KeyState::pressed);
    }
    static void on_deactivated(GDBusConnection* /*bus*/, const gchar* /*sender*/, const gchar* /*path*/,
                               const gchar* /*interface*/, const gchar* /*signal*/, GVariant* parameters,
                               gpointer box) {
        if (auto self = from_box(box)) self->key_event(parameters, KeyState::released);
    }

    void key_event(GVariant* parameters, KeyState state) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
        const char* session_handle = nullptr;
        const char* id = nullptr;
        GVariant* options_raw = nullptr;
        g_variant_get(parameters, "(&o&st@a{sv})", &session_handle, &id, nullptr, &options_raw);
        const GVariantPtr options(options_raw);
        if (session_path != session_handle) return;  // another session of this connection
        auto found =
            std::ranges::find_if(registrations, [&](const Registration& entry) { return entry.id == id; });
        if (found == registrations.end()) return;
        if (state == KeyState::pressed) {
            // The portal reports one Activated per press. One that comes while the key counts as
            // held means its Deactivated never came (not every desktop sends one): close that
            // press first, so that every press still reaches the page as Pressed, then Released.
            if (found->held && found->channel) {
                found->channel->send(shortcut_event(found->accelerator, KeyState::released));
            }
            found->held = true;
            const char* token = nullptr;
            if (g_variant_lookup(options.get(), "activation_token", "&s", &token) && token != nullptr) {
                app.offer_activation_token(token);
            }
            trace_event("hot-key-pressed");
        } else {
            if (!found->held) return;
            found->held = false;
        }
        if (found->channel) found->channel->send(shortcut_event(found->accelerator, state));
    }

    // One question to the desktop at a time: a page that reloads while its key is being bound
    // asks for it again, and must not make the desktop ask the user twice.
    void bind(Waiting entry) {
        if (binding) return queued.push_back(std::move(entry));
        if (entry.generation != generation) {
            // The page let go of its keys while this one waited: answer, but deliver nothing.
            entry.done(ok_status());
            return next_bind();
        }
        std::vector<Accelerator> unbound;
        for (const auto& accelerator : entry.accelerators) {
            if (!bound.contains(shortcut_id(accelerator))) unbound.push_back(accelerator);
        }
        if (unbound.empty()) {
            install(entry);
            return next_bind();
        }
        binding = true;
        const std::weak_ptr<State> weak = weak_from_this();
        const std::string session_copy = session_path;
        request(
            "BindShortcuts",
            [&unbound, &session_copy](const std::string& token) {
                GVariantBuilder shortcuts;
                g_variant_builder_init(&shortcuts, G_VARIANT_TYPE("a(sa{sv})"));
                for (const auto& accelerator : unbound) {
                    GVariantBuilder details;
                    g_variant_builder_init(&details, G_VARIANT_TYPE_VARDICT);
                    g_variant_builder_add(&details, "{sv}", "description",
                                          string_value(description(accelerator)));
                    g_variant_builder_add(&details, "{sv}", "preferred_trigger",
                                          string_value(portal_trigger(accelerator)));
                    g_variant_builder_add(&shortcuts, "(sa{sv})", shortcut_id(accelerator).c_str(), &details);
                }
                GVariantBuilder options;
                g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
                g_variant_builder_add(&options, "{sv}", "handle_token", string_value(token));
                return g_variant_new("(oa(sa{sv})sa{sv})", session_copy.c_str(), &shortcuts, "", &options);
            },
            [weak, entry = std::move(entry), unbound](std::optional<Response> response) {
                if (auto self = weak.lock()) {
                    self->binding = false;
                    self->bound_answer(entry, unbound, std::move(response));
                    self->next_bind();
                }
            });
    }

    void next_bind() {
        if (binding || queued.empty()) return;
        Waiting entry = std::move(queued.front());
        queued.pop_front();
        bind(std::move(entry));
    }

    void bound_answer(const Waiting& entry, const std::vector<Accelerator>& asked,
                      std::optional<Response> response) {
        std::set<std::string> granted;
        if (response && response->code == 0 && response->results) {
            GVariantIter* shortcuts = nullptr;
            if (g_variant_lookup(response->results.get(), "shortcuts", "a(sa{sv})", &shortcuts)) {
                const char* id = nullptr;
                GVariant* details = nullptr;
                while (g_variant_iter_next(shortcuts, "(&s@a{sv})", &id, &details)) {
                    const GVariantPtr owned(details);
                    granted.insert(id);
                }
                g_variant_iter_free(shortcuts);
            }
        }
        for (const auto& id : granted) bound.insert(id);
        for (const auto& accelerator : asked) {
            if (!granted.contains(shortcut_id(accelerator))) {
                return entry.done(make_error(not_bound_text(accelerator)));
            }
        }
        install(entry);
    }

    void install(const Waiting& entry) {
        if (entry.generation == generation) {
            for (const auto& accelerator : entry.accelerators) {
                registrations.push_back(
                    Registration{accelerator, shortcut_id(accelerator), entry.channel, false});
            }
        }
        entry.done(ok_status());
    }
};

ShortcutPortal::ShortcutPortal(App& app) : state_(std::make_shared<State>(app)) {}

ShortcutPortal::~ShortcutPortal() = default;

void ShortcutPortal::register_all(std::vector<Accelerator> accelerators, ChannelPtr channel,
                                  std::function<void(Status)> done) {
    for (const auto& accelerator : accelerators) {
        const bool ours = std::ranges::any_of(state_->registrations, [&](const State::Registration& held) {
            return held.accelerator == accelerator;
        });
        const bool twice = std::ranges::count(accelerators, accelerator) > 1;
        if (ours || twice) return done(make_error(already_registered_text(accelerator)));
    }
    if (accelerators.empty()) return done(ok_status());
    if (!state_->connect()) return done(make_error(not_bound_text(accelerators.front())));
    State::Waiting entry{std::move(accelerators), std::move(channel), std::move(done), state_->generation};
    if (state_->session == State::Session::open) return state_->bind(std::move(entry));
    state_->waiting.push_back(std::move(entry));
    state_->open_session();
}

void ShortcutPortal::unregister_all() {
    state_->registrations.clear();
    ++state_->generation;
}

}  // namespace vorntext::runtime
