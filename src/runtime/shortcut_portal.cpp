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

// Presses closer together than this after one that went to the page reach it as one, at the
// end of the interval: no hand presses a key this fast, a portal gone wrong may.
constexpr guint kPressFoldMs = 100;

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
using LateHandler = std::function<void(Response)>;

// One portal request in flight: its answer comes as a Response signal on the request's own
// object path, which is subscribed before the call so that no answer can slip by. Past the time
// limit the request is taken back at the portal (which closes its dialog) and counts as refused;
// an answer that still comes, because the user chose just then, goes to `late` when there is one.
struct PendingRequest {
    GObjectPtr<GDBusConnection> bus;
    ResponseHandler handler;
    LateHandler late;
    std::string path;
    guint subscription = 0;
    guint time_limit = 0;
    bool answered = false;

    // The answer, or (with nothing) the end of the request; after the first answer it only ends
    // the wait for a late one.
    void finish(std::optional<Response> response) {
        if (answered) {
            auto late_now = std::exchange(late, nullptr);
            unsubscribe();
            if (late_now && response) late_now(std::move(*response));
            return;
        }
        answered = true;
        late = nullptr;
        unsubscribe();
        if (time_limit != 0) g_source_remove(std::exchange(time_limit, 0));
        auto handler_now = std::move(handler);
        handler_now(std::move(response));
    }
    void time_out() {
        time_limit = 0;  // this source ends with this call
        if (answered) return;
        g_dbus_connection_call(bus.get(), kPortalName, path.c_str(), kRequestInterface, "Close", nullptr,
                               nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
        answered = true;
        if (!late) unsubscribe();
        auto handler_now = std::move(handler);
        handler_now(std::nullopt);
    }
    [[nodiscard]] bool listening() const { return !answered || late != nullptr; }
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
    if (pending->subscription != 0 && handle != nullptr && pending->path != handle) {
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

// The session a CreateSession answer names; nothing when it names none.
std::optional<std::string> session_handle(const Response& response) {
    if (response.code != 0 || !response.results) return std::nullopt;
    const char* path = nullptr;
    // Portals answer the handle as a string, some as an object path; a string that is no object
    // path is no session.
    if (!g_variant_lookup(response.results.get(), "session_handle", "&s", &path)) {
        g_variant_lookup(response.results.get(), "session_handle", "&o", &path);
    }
    if (path == nullptr || g_variant_is_object_path(path) == FALSE) return std::nullopt;
    return std::string(path);
}

// The ids a BindShortcuts answer grants (none without an answer).
std::set<std::string> granted_ids(const Response* response) {
    std::set<std::string> granted;
    if (!response || response->code != 0 || !response->results) return granted;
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
    return granted;
}

void close_session(GDBusConnection* bus, const std::string& path) {
    g_dbus_connection_call(bus, kPortalName, path.c_str(), kSessionInterface, "Close", nullptr, nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

}  // namespace

struct ShortcutPortal::State : std::enable_shared_from_this<ShortcutPortal::State> {
    struct Registration {
        Accelerator accelerator;
        std::string id;
        ChannelPtr channel;
        bool held = false;  // a Pressed went to the page and its Released not yet
        // Key events that the next delivery hands on: any number of presses count as one.
        bool press_waiting = false;
        bool release_waiting = false;
        std::string token;  // the activation token of the latest press
    };
    struct Waiting {
        std::vector<Accelerator> accelerators;
        ChannelPtr channel;
        std::function<void(Status)> done;
        unsigned generation = 0;
        bool renew = false;  // the keys of the registrations, bound again in a new session
    };
    using WaitingPtr = std::shared_ptr<const Waiting>;
    enum class Session : std::uint8_t { none, opening, open };

    explicit State(App& owner) : app(owner) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    State(State&&) = delete;
    State& operator=(State&&) = delete;
    ~State() {
        if (delivery != 0) g_source_remove(delivery);
        if (!bus) return;
        if (watch != 0) g_bus_unwatch_name(watch);
        for (guint subscription : {activated, deactivated, closed}) {
            if (subscription != 0) g_dbus_connection_signal_unsubscribe(bus.get(), subscription);
        }
        for (const auto& pending : std::exchange(requests, {})) pending->finish(std::nullopt);
        if (session == Session::open) {
            close_session(bus.get(), session_path);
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
    std::vector<PendingPtr> requests;
    bool binding = false;
    guint activated = 0;
    guint deactivated = 0;
    guint closed = 0;           // Session.Closed of the open session
    guint watch = 0;            // the owner of the portal's name
    guint delivery = 0;         // the source that hands key events to the page
    gint64 last_delivery = 0;   // when it last ran, monotonic µs
    std::string portal_owner;   // the portal's unique name; empty while there is none
    std::string stale_session;  // the session of a portal that went away, closed when it is back
    unsigned next_token = 0;
    unsigned generation = 0;  // unregister_all starts a new one: older answers register nothing

    std::string new_token() { return "vorntext" + std::to_string(++next_token); }

    static void free_weak_box(gpointer box) {
        const std::unique_ptr<std::weak_ptr<State>> owned(static_cast<std::weak_ptr<State>*>(box));
    }
    static std::shared_ptr<State> from_box(gpointer box) {
        return static_cast<std::weak_ptr<State>*>(box)->lock();
    }
    gpointer new_box() { return std::make_unique<std::weak_ptr<State>>(weak_from_this()).release(); }

    // Sends `method` with `parameters` made for the request's token; `handler` gets the answer and
    // `late` (when given) an answer after the time limit.
    void request(const char* method, const std::function<GVariant*(const std::string&)>& parameters,
                 ResponseHandler handler, LateHandler late = nullptr) {
        std::erase_if(requests, [](const PendingPtr& pending) { return !pending->listening(); });
        auto pending = std::make_shared<PendingRequest>();
        pending->bus = bus;
        pending->handler = std::move(handler);
        pending->late = std::move(late);
        const std::string token = new_token();
        pending->path = request_path(bus.get(), token);
        subscribe_response(pending);
        pending->time_limit = g_timeout_add_full(
            G_PRIORITY_DEFAULT, kResponseTimeLimitMs,
            [](gpointer box) {
                const PendingPtr pending_now = *static_cast<PendingPtr*>(box);
                pending_now->time_out();
                return G_SOURCE_REMOVE;
            },
            std::make_unique<PendingPtr>(pending).release(), &free_pending_box);
        requests.push_back(pending);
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
        // The session lives in the portal's process: when that ends or starts over, the keys of
        // the session are gone with it.
        watch = g_bus_watch_name_on_connection(bus.get(), kPortalName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                               &State::on_portal_appeared, &State::on_portal_vanished,
                                               new_box(), &State::free_weak_box);
        return true;
    }

    static void on_portal_appeared(GDBusConnection* /*bus*/, const gchar* /*name*/, const gchar* name_owner,
                                   gpointer box) {
        if (auto self = from_box(box)) self->portal_appeared(name_owner != nullptr ? name_owner : "");
    }
    static void on_portal_vanished(GDBusConnection* /*bus*/, const gchar* /*name*/, gpointer box) {
        if (auto self = from_box(box)) self->portal_vanished();
    }

    void portal_appeared(const std::string& owner_now) {
        if (!portal_owner.empty() && portal_owner != owner_now) portal_vanished();  // replaced without a gap
        portal_owner = owner_now;
        // The same process may have kept the session through the gap: nobody hears it any more.
        if (!stale_session.empty()) close_session(bus.get(), std::exchange(stale_session, {}));
        renew();
    }

    void portal_vanished() {
        portal_owner.clear();
        if (!session_path.empty()) stale_session = session_path;
        lose_session();
    }

    // The session is gone (closed by the desktop, or with the portal): its keys no longer reach
    // this program. The pages hear that their keys are unbound, and requests to the old portal
    // end now instead of at their time limit.
    void lose_session() {
        if (closed != 0) g_dbus_connection_signal_unsubscribe(bus.get(), std::exchange(closed, 0));
        session = Session::none;
        session_path.clear();
        const std::set<std::string> lost = std::exchange(bound, {});
        for (auto& registration : registrations) {
            registration.held = false;
            registration.press_waiting = false;
            registration.release_waiting = false;
            registration.token.clear();
            if (lost.contains(registration.id) && registration.channel) {
                registration.channel->send(binding_event(registration.accelerator, false));
            }
        }
        for (const auto& pending : std::exchange(requests, {})) pending->finish(std::nullopt);
    }

    // Binds the keys of the registrations again, in a new session.
    void renew() {
        if (session != Session::none || registrations.empty()) return;
        Waiting entry;
        for (const auto& registration : registrations) {
            if (std::ranges::find(entry.accelerators, registration.accelerator) == entry.accelerators.end()) {
                entry.accelerators.push_back(registration.accelerator);
            }
        }
        entry.done = [](const Status& /*status*/) {};  // the pages hear of each key that is bound
        entry.generation = generation;
        entry.renew = true;
        waiting.push_back(std::move(entry));
        open_session();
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
            },
            [weak](const Response& response) {
                // Opened after this program stopped waiting, and another may be open by now.
                auto self = weak.lock();
                auto path = session_handle(response);
                if (self && path) close_session(self->bus.get(), *path);
            });
    }

    void session_opened(std::optional<Response> response) {
        const auto path = response ? session_handle(*response) : std::nullopt;
        auto now = std::exchange(waiting, {});
        if (!path) {
            session = Session::none;  // a later registration asks again
            for (auto& entry : now) {
                if (!entry.renew) entry.done(make_error(not_bound_text(entry.accelerators.front())));
            }
            return;
        }
        session = Session::open;
        session_path = *path;
        listen();
        for (auto& entry : now) bind(std::move(entry));
    }

    void listen() {
        const auto subscribe = [this](const char* interface, const char* signal, const char* path,
                                      GDBusSignalCallback callback) {
            return g_dbus_connection_signal_subscribe(bus.get(), kPortalName, interface, signal, path,
                                                      nullptr, G_DBUS_SIGNAL_FLAGS_NONE, callback, new_box(),
                                                      &State::free_weak_box);
        };
        if (activated == 0)
            activated = subscribe(kShortcutsInterface, "Activated", kPortalPath, &State::on_activated);
        if (deactivated == 0) {
            deactivated = subscribe(kShortcutsInterface, "Deactivated", kPortalPath, &State::on_deactivated);
        }
        if (closed != 0) g_dbus_connection_signal_unsubscribe(bus.get(), std::exchange(closed, 0));
        closed = subscribe(kSessionInterface, "Closed", session_path.c_str(), &State::on_session_closed);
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
    static void on_session_closed(GDBusConnection* /*bus*/, const gchar* /*sender*/, const gchar* path,
                                  const gchar* /*interface*/, const gchar* /*signal*/,
                                  GVariant* /*parameters*/, gpointer box) {
        auto self = from_box(box);
        if (!self || self->session_path != path) return;
        // The desktop ended the session while its portal goes on: ask for the keys anew.
        self->lose_session();
        self->renew();
    }

    void key_event(GVariant* parameters, KeyState state) {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
        const char* session_handle = nullptr;
        const char* id = nullptr;
        GVariant* options_raw = nullptr;
        g_variant_get(parameters, "(&o&st@a{sv})", &session_handle, &id, nullptr, &options_raw);
        const GVariantPtr options(options_raw);
        if (session_path != session_handle || !bound.contains(id)) return;  // another session
        auto found =
            std::ranges::find_if(registrations, [&](const Registration& entry) { return entry.id == id; });
        if (found == registrations.end()) return;
        if (state == KeyState::pressed) {
            found->press_waiting = true;
            found->release_waiting = false;
            const char* token = nullptr;
            if (g_variant_lookup(options.get(), "activation_token", "&s", &token) && token != nullptr) {
                found->token = token;
            }
        } else {
            if (!found->held && !found->press_waiting) return;
            found->release_waiting = true;
        }
        schedule_delivery();
    }

    // Key events are handed on once the main loop has nothing more urgent, and no sooner than
    // kPressFoldMs after the last delivery: however many events the portal sends meanwhile, the
    // page hears of one press, and a flood costs the page a few summons a second at most.
    void schedule_delivery() {
        if (delivery != 0) return;
        const gint64 now = g_get_monotonic_time();
        const auto run = [](gpointer box) {
            if (auto self = from_box(box)) {
                self->delivery = 0;
                self->last_delivery = g_get_monotonic_time();
                self->deliver();
            }
            return G_SOURCE_REMOVE;
        };
        const gint64 wait_us = last_delivery + (gint64{kPressFoldMs} * 1000) - now;
        if (last_delivery == 0 || wait_us <= 0) {
            delivery = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, run, new_box(), &State::free_weak_box);
        } else {
            delivery = g_timeout_add_full(G_PRIORITY_DEFAULT_IDLE, static_cast<guint>((wait_us + 999) / 1000),
                                          run, new_box(), &State::free_weak_box);
        }
    }

    void deliver() {
        for (auto& registration : registrations) {
            const auto send = [&registration](KeyState state) {
                if (registration.channel) {
                    registration.channel->send(shortcut_event(registration.accelerator, state));
                }
            };
            if (std::exchange(registration.press_waiting, false)) {
                // A press while the key counts as held means its Deactivated never came (not
                // every desktop sends one): close that press first, so that every press still
                // reaches the page as Pressed, then Released.
                if (registration.held) send(KeyState::released);
                registration.held = true;
                if (!registration.token.empty())
                    app.offer_activation_token(std::exchange(registration.token, {}));
                trace_event("hot-key-pressed");
                send(KeyState::pressed);
            }
            if (std::exchange(registration.release_waiting, false) && registration.held) {
                registration.held = false;
                send(KeyState::released);
            }
        }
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
        if (session != Session::open) {
            // The session ended while this one waited in line.
            waiting.push_back(std::move(entry));
            return open_session();
        }
        std::vector<Accelerator> unbound;
        for (const auto& accelerator : entry.accelerators) {
            if (!bound.contains(shortcut_id(accelerator))) unbound.push_back(accelerator);
        }
        if (unbound.empty()) {
            install(entry, {});
            return next_bind();
        }
        binding = true;
        const std::weak_ptr<State> weak = weak_from_this();
        const std::string session_copy = session_path;
        auto shared = std::make_shared<const Waiting>(std::move(entry));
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
            [weak, shared, unbound](std::optional<Response> response) {
                if (auto self = weak.lock()) {
                    self->binding = false;
                    self->bound_answer(*shared, unbound, response);
                    self->next_bind();
                }
            },
            [weak, shared](const Response& response) {
                if (auto self = weak.lock()) self->late_bound(*shared, response);
            });
    }

    void next_bind() {
        if (binding || queued.empty()) return;
        Waiting entry = std::move(queued.front());
        queued.pop_front();
        bind(std::move(entry));
    }

    // Records what the answer granted; the ids that were not bound before.
    std::set<std::string> take_granted(const Response* response) {
        std::set<std::string> added;
        for (const auto& id : granted_ids(response)) {
            if (bound.insert(id).second) added.insert(id);
        }
        return added;
    }

    void bound_answer(const Waiting& entry, const std::vector<Accelerator>& asked,
                      const std::optional<Response>& response) {
        const auto added = take_granted(response ? &*response : nullptr);
        if (!entry.renew) {
            for (const auto& accelerator : asked) {
                if (!bound.contains(shortcut_id(accelerator))) {
                    return entry.done(make_error(not_bound_text(accelerator)));
                }
            }
        }
        install(entry, added);
    }

    // The user allowed the keys after this program had stopped waiting: they are taken as if in
    // time, so that the session holds no key that nobody hears; the page hears that it is bound.
    void late_bound(const Waiting& entry, const Response& response) {
        const auto added = take_granted(&response);
        if (entry.renew) return install(entry, added);
        if (entry.generation != generation) return;  // a later bind of the key hears of it
        for (const auto& accelerator : entry.accelerators) {
            const bool ours = std::ranges::any_of(
                registrations, [&](const Registration& held) { return held.accelerator == accelerator; });
            if (ours || !bound.contains(shortcut_id(accelerator))) continue;
            registrations.push_back(
                Registration{accelerator, shortcut_id(accelerator), entry.channel, false, false, false, {}});
            if (entry.channel) entry.channel->send(binding_event(accelerator, true));
        }
    }

    // `added`: the ids this answer bound anew, which renewed registrations announce.
    void install(const Waiting& entry, const std::set<std::string>& added) {
        if (entry.generation != generation) return entry.done(ok_status());
        if (entry.renew) {
            for (const auto& registration : registrations) {
                if (added.contains(registration.id) && registration.channel) {
                    registration.channel->send(binding_event(registration.accelerator, true));
                }
            }
            return entry.done(ok_status());
        }
        for (const auto& accelerator : entry.accelerators) {
            registrations.push_back(
                Registration{accelerator, shortcut_id(accelerator), entry.channel, false, false, false, {}});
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
    // A late grant now would bind a key for a page that no longer wants it.
    for (const auto& pending : state_->requests) {
        if (pending->answered) pending->finish(std::nullopt);
    }
}

}  // namespace vorntext::runtime
