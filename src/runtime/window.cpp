#include "runtime/window.h"

#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "runtime/app.h"
#include "runtime/bridge.h"
#include "runtime/gobject.h"
#include "runtime/webview_window.h"

// Xlib defines Status as a macro.
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#undef Status

namespace vorntext::runtime {
namespace {

// A primary-button press directly on a marked element (never on a button) starts moving the
// window; the second press of a double click toggles maximisation instead. A refusal changes
// nothing the user could see.
constexpr std::string_view kDragAreaScript = R"JS((function () {
  "use strict";
  var ATTRIBUTE = "data-vorntext-drag-region";
  var prefix = "drag-area." + Math.random().toString(36).slice(2) + ".";
  var next = 1;
  // The bridge's relay takes the call from this event; its answer event is of no interest here.
  function send(command) {
    var message = JSON.stringify({ cmd: command, args: {} });
    document.dispatchEvent(
      new CustomEvent("vorntext:invoke", { detail: prefix + next++ + ":" + message, cancelable: true })
    );
  }
  document.addEventListener("mousedown", function (event) {
    var target = event.target;
    if (event.button !== 0 || !(target instanceof Element)) return;
    if (!target.hasAttribute(ATTRIBUTE) || target.closest("button")) return;
    event.preventDefault();
    send(event.detail === 2 ? "plugin:window|internal_toggle_maximize" : "plugin:window|start_dragging");
  });
})();
)JS";

Result<GtkWindow*> find_window(App& app, std::string_view label) {
    WebviewWindow* window = app.window(label);
    if (window == nullptr || window->gtk_window() == nullptr) return make_error(no_window_text(label));
    return window->gtk_window();
}

Result<GtkWindow*> target_window(CommandCall& call) {
    auto label = optional_string_arg(call.invocation, "label");
    if (!label) return make_error(label.error());
    return find_window(call.app, label->value_or(call.invocation.window_label));
}

// A time the window manager accepts for a request the user just made: the page's message carries
// no input event, so take the X server's clock.
guint32 request_time(GtkWindow* window) {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    if (native != nullptr && GDK_IS_X11_WINDOW(native) && gtk_widget_get_realized(GTK_WIDGET(window))) {
        return gdk_x11_get_server_time(native);
    }
    return GDK_CURRENT_TIME;
}

using WindowAction = void (*)(GtkWindow*);

CommandHandler on_window(WindowAction action) {
    return [action](CommandCall& call) {
        auto window = target_window(call);
        if (!window) return call.reply->reject(window.error());
        action(*window);
        call.reply->resolve(nullptr);
    };
}

// On X11 hiding withdraws only the X window and leaves the widgets mapped, as when a window
// manager withdraws it: the web view never learns that it was hidden, so it keeps its picture and
// its page as they are. Hidden the usual way, the web process redraws the whole page when the
// window shows again, and a summon's next message to the page waits 30-50 ms behind that. GTK's
// own present maps such a window again; on Wayland the surface goes with the window, which hides
// the usual way.
bool withdrawn_only(GtkWindow* window) {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    return native != nullptr && GDK_IS_X11_WINDOW(native) && gtk_widget_get_mapped(GTK_WIDGET(window)) &&
           !gdk_window_is_visible(native);
}

void show(GtkWindow* window) {
    if (withdrawn_only(window)) return gdk_window_show(gtk_widget_get_window(GTK_WIDGET(window)));
    gtk_widget_show(GTK_WIDGET(window));
}

void hide(GtkWindow* window) {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    if (native != nullptr && GDK_IS_X11_WINDOW(native) && gtk_widget_get_mapped(GTK_WIDGET(window)))
        return gdk_window_hide(native);
    gtk_widget_hide(GTK_WIDGET(window));
}

// The time of the user action that asked for the focus (a hot-key press) when there is one and no
// later action on our windows made it stale; otherwise the server's clock.
guint32 focus_time(App& app, GtkWindow* window) {
    const guint32 offered = app.take_user_time();
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    if (offered != 0 && native != nullptr && GDK_IS_X11_WINDOW(native)) {
        const guint32 latest = gdk_x11_display_get_user_time(gdk_window_get_display(native));
        // X server times wrap around: "not older" is a difference below half the range.
        if (latest == 0 || offered - latest < 0x80000000U) return offered;
    }
    return request_time(window);
}
void minimize(GtkWindow* window) { gtk_window_iconify(window); }

bool on_wayland(GtkWindow* window) {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    return native != nullptr && GDK_IS_WAYLAND_WINDOW(native);
}

// A token spent on a window the desktop does not show yet is lost: a window shown a moment ago has
// its first frame on the way, and the token waits for the next frame to be out.
struct PendingRaise {
    GObjectPtr<GtkWindow> window;
    std::string token;
    SignalConnection painted;
};
using PendingRaisePtr = std::shared_ptr<PendingRaise>;

void free_pending_raise(gpointer box, GClosure* /*closure*/) {
    const std::unique_ptr<PendingRaisePtr> owned(static_cast<PendingRaisePtr*>(box));
}

void raise_after_paint(GdkFrameClock* /*clock*/, gpointer box) {
    const PendingRaisePtr pending = *static_cast<PendingRaisePtr*>(box);
    pending->painted.disconnect();
    gtk_window_set_startup_id(pending->window.get(), pending->token.c_str());
}

// On Wayland a program may raise its window only with a token the desktop handed it for a user's
// action (the press of a hot-key); without one the desktop may only mark the window as wanting
// attention.
void raise(App& app, GtkWindow* window) {
    std::string token = app.take_activation_token();
    if (!on_wayland(window) || token.empty())
        return gtk_window_present_with_time(window, focus_time(app, window));
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window));
    if (clock == nullptr) return gtk_window_set_startup_id(window, token.c_str());
    auto pending = std::make_shared<PendingRaise>();
    pending->window = GObjectPtr<GtkWindow>::ref(window);
    pending->token = std::move(token);
    pending->painted =
        SignalConnection(clock, g_signal_connect_data(clock, "after-paint", G_CALLBACK(raise_after_paint),
                                                      std::make_unique<PendingRaisePtr>(pending).release(),
                                                      &free_pending_raise, GConnectFlags{}));
    gtk_widget_queue_draw(GTK_WIDGET(window));
}

// How long a focus request on Wayland waits for the desktop to hand over the keyboard: what the
// caller does next (reading the clipboard) sees the desktop's state only after that. A desktop that
// refuses the focus costs the caller this long.
constexpr guint kFocusWaitMs = 1500;

struct FocusWait {
    ReplyPtr reply;
    SignalConnection focus_change;
    guint timeout = 0;

    void finish() {
        if (!reply) return;
        std::exchange(reply, nullptr)->resolve(nullptr);
        focus_change.disconnect();
        if (timeout != 0) g_source_remove(std::exchange(timeout, 0));
    }
};
using FocusWaitPtr = std::shared_ptr<FocusWait>;

void free_focus_wait(gpointer box, GClosure* /*closure*/) {
    const std::unique_ptr<FocusWaitPtr> owned(static_cast<FocusWaitPtr*>(box));
}

void on_focus_change(GtkWindow* window, GParamSpec* /*property*/, gpointer box) {
    const FocusWaitPtr wait = *static_cast<FocusWaitPtr*>(box);
    if (gtk_window_has_toplevel_focus(window)) wait->finish();
}

void set_focus_command(CommandCall& call) {
    auto window = target_window(call);
    if (!window) return call.reply->reject(window.error());
    raise(call.app, *window);
    if (!on_wayland(*window) || gtk_window_has_toplevel_focus(*window)) return call.reply->resolve(nullptr);
    auto wait = std::make_shared<FocusWait>();
    wait->reply = call.reply;
    wait->focus_change = SignalConnection(
        *window, g_signal_connect_data(*window, "notify::has-toplevel-focus", G_CALLBACK(on_focus_change),
                                       std::make_unique<FocusWaitPtr>(wait).release(), &free_focus_wait,
                                       GConnectFlags{}));
    wait->timeout = g_timeout_add_full(
        G_PRIORITY_DEFAULT, kFocusWaitMs,
        [](gpointer box) {
            const FocusWaitPtr held = *static_cast<FocusWaitPtr*>(box);
            held->timeout = 0;
            held->finish();
            return G_SOURCE_REMOVE;
        },
        std::make_unique<FocusWaitPtr>(wait).release(),
        [](gpointer box) { const std::unique_ptr<FocusWaitPtr> owned(static_cast<FocusWaitPtr*>(box)); });
}

void toggle_maximize(GtkWindow* window) {
    if (gtk_window_is_maximized(window)) {
        gtk_window_unmaximize(window);
    } else {
        gtk_window_maximize(window);
    }
}

// A double click on the drag area: a window of fixed size is not to be maximised by it.
void internal_toggle_maximize(GtkWindow* window) {
    if (gtk_window_get_resizable(window)) toggle_maximize(window);
}

void start_dragging(GtkWindow* window) {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    if (native == nullptr || !gtk_widget_get_visible(GTK_WIDGET(window))) return;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(native)));
    if (pointer == nullptr) return;
    GdkModifierType buttons{};
    gdk_device_get_state(pointer, native, nullptr, &buttons);
    // The press may be over by the time its message arrives; a drag begun then would stick to the
    // pointer until the next click.
    if ((buttons & GDK_BUTTON1_MASK) == 0) return;
    gint x = 0;
    gint y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window, GDK_BUTTON_PRIMARY, x, y, request_time(window));
}

}  // namespace

std::string no_window_text(std::string_view label) {
    return "There is no window labelled \"" + std::string(label) + "\"";
}

Status show_window(App& app, std::string_view label) {
    auto window = find_window(app, label);
    if (!window) return make_error(window.error());
    show(*window);
    return ok_status();
}

Status focus_window(App& app, std::string_view label) {
    auto window = find_window(app, label);
    if (!window) return make_error(window.error());
    raise(app, *window);
    return ok_status();
}

Plugin make_window_plugin() {
    Plugin plugin;
    plugin.name = "window";
    plugin.commands["show"] = on_window(show);
    plugin.commands["hide"] = on_window(hide);
    plugin.commands["set_focus"] = set_focus_command;
    plugin.commands["minimize"] = on_window(minimize);
    plugin.commands["toggle_maximize"] = on_window(toggle_maximize);
    plugin.commands["internal_toggle_maximize"] = on_window(internal_toggle_maximize);
    plugin.commands["start_dragging"] = on_window(start_dragging);
    plugin.page_scripts.emplace_back(kDragAreaScript);
    return plugin;
}

}  // namespace vorntext::runtime
