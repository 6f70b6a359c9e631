/*
 * Puts the program's icon and menu in the desktop's tray and answers the menu's clicks. setup_tray
 * builds the menu, writes the icon to a PNG file because the indicator is given a path, and keeps
 * the finished parts in one static Tray. A message filter on the session bus supplies the item's
 * ToolTip: it answers a Get for that property itself and adds the property to the answers to
 * GetAll. For this it remembers GetAll calls between the incoming call and the outgoing reply,
 * under a lock. Clicks reach on_tray_menu_event through the ItemAction attached to each menu item.
 */
#include "shell/tray.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "runtime/gobject.h"
#include "runtime/window.h"

namespace vorntext::shell {
namespace {

// The same value that start_shell returns for its own failures.
constexpr int kFatalExitCode = 101;
constexpr std::string_view kMainWindow = "main";

using runtime::GErrorPtr;
using runtime::GObjectPtr;

constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* kTrayTitle = "VornText";
constexpr const char* kTrayToolTip = "Secure, offline-first text formatting";

// The icon and its menu live until the process ends; nothing changes them after the setup hook.
struct Tray {
    GObjectPtr<GtkWidget> menu;
    GObjectPtr<AppIndicator> indicator;
    // Our own reference keeps the connection, and with it the installed filter, in place. It stays
    // empty when no session bus was reached.
    GObjectPtr<GDBusConnection> bus;
};

// The item's ToolTip property: no icon of its own, the title and one line about the program.
GVariant* tool_tip() {
    // Left without entries, so it becomes an empty pixmap array. g_variant_new consumes the
    // builder, which therefore needs no clearing, and the result is floating: whoever puts it into
    // a container takes it over.
    GVariantBuilder pixmaps;
    g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
    return g_variant_new("(sa(iiay)ss)", "", &pixmaps, kTrayTitle, kTrayToolTip);
}

// The path prefix limits the match to indicator items, as the connection also carries the
// properties calls of other objects. The interface tested here is that of the call; the interface
// asked about is in the body, and pass compares it.
bool asks_for_item(GDBusMessage* message, const char* member) {
    return g_dbus_message_get_message_type(message) == G_DBUS_MESSAGE_TYPE_METHOD_CALL &&
           g_strcmp0(g_dbus_message_get_interface(message), kPropertiesInterface) == 0 &&
           g_strcmp0(g_dbus_message_get_member(message), member) == 0 &&
           g_str_has_prefix(g_dbus_message_get_path(message), "/org/ayatana/NotificationItem/") != FALSE;
}

// The answer to GetAll with the ToolTip added, or nothing when the answer is not a property list.
GDBusMessage* with_tool_tip(GDBusMessage* message) {
    GVariant* body = g_dbus_message_get_body(message);
    if (body == nullptr || !g_variant_is_of_type(body, G_VARIANT_TYPE("(a{sv})"))) return nullptr;
    GErrorPtr error;
    // The change is made on a copy, since a message on its way out may be locked against changes.
    // The caller still owns the original.
    GDBusMessage* copy = g_dbus_message_copy(message, error.out());
    if (copy == nullptr) return nullptr;
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    GVariantIter* entries = nullptr;
    g_variant_get(body, "(a{sv})", &entries);
    const char* key = nullptr;
    GVariant* value = nullptr;
    // The key is borrowed from the body, but each value arrives as a new reference. The builder
    // takes its own, so ours has to be dropped on every round.
    while (g_variant_iter_next(entries, "{&sv}", &key, &value)) {
        g_variant_builder_add(&properties, "{sv}", key, value);
        g_variant_unref(value);
    }
    g_variant_iter_free(entries);
    g_variant_builder_add(&properties, "{sv}", "ToolTip", tool_tip());
    // Setting the body takes over the floating tuple, and g_variant_new finishes the builder.
    g_dbus_message_set_body(copy, g_variant_new("(a{sv})", &properties));
    return copy;
}

// GDBus hands the filter ownership of the message. Returning it passes it on, returning another
// one replaces it, and returning null drops it; in the last two cases the original must be
// released here. GDBus calls filters on its worker thread, not on the main loop.
GDBusMessage* filter_tool_tip(GDBusConnection* connection, GDBusMessage* message, gboolean incoming,
                              gpointer data) {
    return static_cast<ToolTipFilter*>(data)->pass(connection, message, incoming != FALSE);
}

}  // namespace

// Incoming messages are either answered on the spot (Get of ToolTip) or noted (GetAll) and passed
// on; outgoing ones are compared with the noted calls. Whatever isn't recognised returns
// unchanged.
GDBusMessage* ToolTipFilter::pass(GDBusConnection* connection, GDBusMessage* message, bool incoming) {
    GVariant* body = g_dbus_message_get_body(message);
    if (incoming) {
        if (asks_for_item(message, "Get") && body != nullptr &&
            g_variant_is_of_type(body, G_VARIANT_TYPE("(ss)"))) {
            const char* interface = nullptr;
            const char* name = nullptr;
            g_variant_get(body, "(&s&s)", &interface, &name);
            // Get calls for other properties or interfaces go on to the item's regular handler.
            if (g_strcmp0(interface, kItemInterface) != 0 || g_strcmp0(name, "ToolTip") != 0) return message;
            if ((g_dbus_message_get_flags(message) & G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED) == 0) {
                auto reply = GObjectPtr<GDBusMessage>::adopt(g_dbus_message_new_method_reply(message));
                g_dbus_message_set_body(reply.get(), g_variant_new("(v)", tool_tip()));
                // The connection takes its own reference while sending, so the reply can be
                // released at the end of this block. It passes through this filter as an outgoing
                // message too, and stays unchanged because Get calls are not noted.
                g_dbus_connection_send_message(connection, reply.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE,
                                               nullptr, nullptr);
            }
            // Swallowing the call keeps the regular handler from sending a second answer.
            g_object_unref(message);
            return nullptr;
        }
        const char* sender = g_dbus_message_get_sender(message);
        // A call that wants no answer gets none: nothing would ever settle it.
        if (asks_for_item(message, "GetAll") && body != nullptr && sender != nullptr &&
            (g_dbus_message_get_flags(message) & G_DBUS_MESSAGE_FLAGS_NO_REPLY_EXPECTED) == 0 &&
            g_variant_is_of_type(body, G_VARIANT_TYPE("(s)"))) {
            const char* interface = nullptr;
            g_variant_get(body, "(&s)", &interface);
            if (g_strcmp0(interface, kItemInterface) == 0) {
                const std::scoped_lock guard(lock_);
                // A caller that floods the item with calls that are never answered pushes out
                // its own oldest ones: a tray host waits for one GetAll at a time.
                if (pending_.size() == max_pending) pending_.pop_front();
                // Serials are unique only per sender: two tray hosts may both use serial 7, so the
                // sender's bus name is part of the key.
                pending_.emplace_back(sender, g_dbus_message_get_serial(message));
            }
        }
        return message;
    }
    // Every answer settles its call, a refusal (an object that is not there) as much as a result.
    const GDBusMessageType type = g_dbus_message_get_message_type(message);
    if (type != G_DBUS_MESSAGE_TYPE_METHOD_RETURN && type != G_DBUS_MESSAGE_TYPE_ERROR) return message;
    // A reply is addressed to the sender of its call and carries that call's serial, so the two
    // together find the noted entry.
    const char* destination = g_dbus_message_get_destination(message);
    if (destination == nullptr) return message;
    {
        // The lock covers only the lookup and removal; the body is rebuilt after it is released.
        const std::scoped_lock guard(lock_);
        const std::pair<std::string, guint32> call{destination, g_dbus_message_get_reply_serial(message)};
        const auto found = std::find(pending_.begin(), pending_.end(), call);
        if (found == pending_.end()) return message;
        pending_.erase(found);
    }
    if (type != G_DBUS_MESSAGE_TYPE_METHOD_RETURN) return message;
    GDBusMessage* copy = with_tool_tip(message);
    // If the answer can't be extended, the host still gets it as it was, only without the tooltip.
    if (copy == nullptr) return message;
    g_object_unref(message);
    return copy;
}

// Takes the lock because pass may be changing the list on the GDBus thread.
std::size_t ToolTipFilter::pending() const {
    const std::scoped_lock guard(lock_);
    return pending_.size();
}

namespace {

// Created empty on first use and filled at the end of a successful setup_tray.
Tray& the_tray() {
    static Tray tray;
    return tray;
}

[[noreturn]] void exit_now(int code) { std::exit(code); }

// The caller's place in the source comes with the failure.
void fatal(runtime::App& app, const std::string& failure, const char* file = __builtin_FILE(),
           int line = __builtin_LINE()) {
    std::cerr << failure << " at " << file << ":" << line << std::endl;
    // Asks the application to end and then returns, so callers must leave their own function right
    // after it.
    app.exit(kFatalExitCode);
}

// What a click needs to know. The id is a copy owned here; the application is only pointed to and
// must outlive the menu item.
struct ItemAction {
    runtime::App* app;
    std::string id;
};

void on_activate(GtkMenuItem* /*item*/, gpointer data) {
    const auto* action = static_cast<const ItemAction*>(data);
    on_tray_menu_event(*action->app, action->id);
}

// GLib calls this when the signal handler goes away, for instance with its menu item; the
// temporary owner then deletes the action.
void free_action(gpointer data, GClosure* /*closure*/) {
    const std::unique_ptr<ItemAction> owned(static_cast<ItemAction*>(data));
}

GtkWidget* menu_item(runtime::App& app, const std::string& id, const char* text) {
    GtkWidget* item = gtk_menu_item_new_with_label(text);
    gtk_widget_set_sensitive(item, TRUE);
    auto action = std::make_unique<ItemAction>(ItemAction{&app, id});
    // From here on the closure owns the action, and free_action is the only place that deletes it.
    g_signal_connect_data(item, "activate", G_CALLBACK(on_activate), action.release(), free_action,
                          GConnectFlags{});
    return item;
}

}  // namespace

runtime::Result<std::string> write_tray_icon(const runtime::RgbaImage& icon, const std::string& directory) {
    // Widened before multiplying, so a large width can't overflow 32 bits. A 32 by 32 icon has
    // rows of 128 bytes and must bring exactly 4096.
    const auto row = static_cast<std::size_t>(icon.width) * 4;
    if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != row * icon.height) {
        return runtime::make_error("the default window icon is not a complete RGBA image");
    }
    // gdk-pixbuf only reads the pixels here, while encoding.
    auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                 static_cast<int>(icon.height), static_cast<int>(row), nullptr, nullptr));
    gchar* png = nullptr;
    gsize png_size = 0;
    GErrorPtr error;
    if (!pixbuf || !gdk_pixbuf_save_to_buffer(pixbuf.get(), &png, &png_size, "png", error.out(), nullptr)) {
        return runtime::make_error("the tray icon could not be encoded: " + error.message());
    }
    // Owned from here on, so each of the returns below frees the encoded bytes.
    const runtime::GCharPtr png_owner(png);
    // A folder that already exists counts as success; new ones are open to this user only.
    if (g_mkdir_with_parents(directory.c_str(), 0700) != 0) {
        return runtime::make_error("the folder " + directory +
                                   " for the tray icon could not be made: " + std::strerror(errno));
    }
    // Named by width, so an icon of the same width replaces the earlier file: 32 pixels give
    // tray-icon-32.png.
    const std::string path = directory + "/tray-icon-" + std::to_string(icon.width) + ".png";
    // Written whole or not at all, so a second running copy never reads half a file.
    if (!g_file_set_contents(path.c_str(), png, static_cast<gssize>(png_size), error.out())) {
        return runtime::make_error("the tray icon could not be written: " + error.message());
    }
    return path;
}

// In order of preference: the per-session runtime folder first, then the cache.
std::vector<std::string> tray_icon_folders() {
    return {std::string(g_get_user_runtime_dir()) + "/vorntext",
            std::string(g_get_user_cache_dir()) + "/vorntext"};
}

// Stops at the first folder that works. The reasons of the failed ones are joined with "; " and
// reported only if none did.
runtime::Result<std::string> write_tray_icon_somewhere(const runtime::RgbaImage& icon,
                                                       const std::vector<std::string>& folders) {
    std::string reasons;
    for (const auto& folder : folders) {
        auto path = write_tray_icon(icon, folder);
        if (path) return path;
        reasons += (reasons.empty() ? "" : "; ") + path.error();
    }
    if (reasons.empty()) reasons = "no folder to write it to";
    return runtime::make_error("the tray icon could not be written: " + reasons);
}

// Runs as the application's setup hook. The order matters in two places: the icon file must exist
// before the indicator is given its path, and the filter is installed before the indicator is
// made, so that a host's first property calls already pass through it.
runtime::Status setup_tray(runtime::App& app) {
    GtkWidget* quit = menu_item(app, "quit", "Quit VornText");
    GtkWidget* show = menu_item(app, "show", "Show Workspace");
    auto menu = GObjectPtr<GtkWidget>::adopt(gtk_menu_new());
    // The order of appending, not of creation, is the order on screen: Show Workspace stands above
    // Quit.
    gtk_menu_shell_append(GTK_MENU_SHELL(menu.get()), show);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu.get()), quit);
    gtk_widget_show_all(menu.get());

    const auto& icon = app.context().default_window_icon;
    if (!icon) return runtime::make_error("the application context has no default window icon");
    auto path = write_tray_icon_somewhere(*icon, tray_icon_folders());
    if (!path) {
        // Last, a private folder of its own among the temporary files.
        GErrorPtr error;
        // An empty path is taken as failure here; the message then also carries the reasons from
        // the earlier folders.
        const std::string temporary = runtime::take_string(g_dir_make_tmp("vorntext-XXXXXX", error.out()));
        if (temporary.empty()) {
            return runtime::make_error(path.error() + "; no temporary folder either: " + error.message());
        }
        auto written = write_tray_icon(*icon, temporary);
        if (!written) return runtime::make_error(path.error() + "; " + written.error());
        path = std::move(written);
    }

    // The filter lives as long as the process, as the icon does.
    static ToolTipFilter tool_tip_filter;
    GErrorPtr bus_error;
    auto bus =
        GObjectPtr<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, bus_error.out()));
    // Without a session bus the setup goes on, only with no tooltip. The filter is registered by
    // address with nothing to free it, which is why it is static and not a local object.
    if (bus) g_dbus_connection_add_filter(bus.get(), filter_tool_tip, &tool_tip_filter, nullptr);

    // Every running copy has an icon of its own.
    const std::string id = "vorntext-" + std::to_string(getpid());
    // For process 4242 the id is "vorntext-4242".
    auto indicator = GObjectPtr<AppIndicator>::adopt(
        app_indicator_new(id.c_str(), path->c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
    if (!indicator) return runtime::make_error("the tray icon could not be made");
    app_indicator_set_title(indicator.get(), kTrayTitle);
    app_indicator_set_menu(indicator.get(), GTK_MENU(menu.get()));
    app_indicator_set_status(indicator.get(), APP_INDICATOR_STATUS_ACTIVE);

    // Without this move the local owners would drop the menu and the indicator as soon as the hook
    // returns.
    the_tray() = Tray{std::move(menu), std::move(indicator), std::move(bus)};
    return runtime::ok_status();
}

// The ids are those given to menu_item in setup_tray, and a new menu entry needs a branch here as
// well: an unknown id does nothing.
void on_tray_menu_event(runtime::App& app, std::string_view id) {
    if (id == "quit") {
        // The menu answers from inside the loop; should no loop be running, nothing could end it.
        if (g_main_depth() == 0) exit_now(0);
        app.exit(0);
        return;
    }
    if (id == "show") {
        // With no main window there is nothing to bring up, so the click is ignored and not
        // treated as an error.
        if (app.window(kMainWindow) == nullptr) return;
        // Shown first, since the window may be hidden when the entry is chosen; a failure of
        // either step ends the application.
        if (auto shown = runtime::show_window(app, kMainWindow); !shown) return fatal(app, shown.error());
        if (auto focused = runtime::focus_window(app, kMainWindow); !focused) {
            return fatal(app, focused.error());
        }
    }
}

}  // namespace vorntext::shell
