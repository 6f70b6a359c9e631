#include "runtime/webview_window.h"

#include <algorithm>
#include <utility>

#include "runtime/asset_scheme.h"
#include "runtime/file_drop.h"

namespace vorntext::runtime {
namespace {

gboolean clear_background(GtkWidget* /*widget*/, cairo_t* cr, gpointer /*unused*/) {
    cairo_save(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_restore(cr);
    return FALSE;
}

// The page only ever shows the program's own origin: anything else (a link, a dropped file, a
// frame of another site, a window.open) is refused here, which is also what lets the command
// bridge trust that a message comes from our own page.
gboolean decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                       gpointer /*unused*/) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    auto* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (uri != nullptr && is_own_origin(uri)) return FALSE;
    // A link to a blob the page made itself is how the page saves a file (a download name on the
    // link): it becomes a download, never a document in the window.
    if (uri != nullptr && g_str_has_prefix(uri, "blob:") && is_own_origin(uri + 5)) {
        webkit_policy_decision_download(decision);
        return TRUE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

void close_requested(WebKitWebView* view, gpointer /*unused*/) {
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
    if (gtk_widget_is_toplevel(toplevel)) gtk_widget_destroy(toplevel);
}

void set_icon(GtkWindow* window, const RgbaImage& icon) {
    if (icon.width == 0 || icon.height == 0 || icon.rgba.size() < std::size_t{4} * icon.width * icon.height)
        return;
    // The pixels are constant program data: the pixbuf refers to them and never writes them.
    auto* pixels = const_cast<guchar*>(icon.rgba.data());  // NOLINT(cppcoreguidelines-pro-type-const-cast)
    auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(
        pixels, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width), static_cast<int>(icon.height),
        static_cast<int>(icon.width * 4), nullptr, nullptr));
    gtk_window_set_icon(window, pixbuf.get());
}

// The size the window opens with: the configured one where it fits the work area of the screen,
// else cut to it. The configured size is in logical pixels, so a scale of 2 doubles it on the
// screen: 800 x 600 would reach past a 1280 x 1024 screen, with the window's own controls (and,
// without a window manager, any way to move it) out of reach.
void set_fitting_size(GtkWindow* window, int width, int height) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
    if (monitor != nullptr) {
        GdkRectangle area{};
        gdk_monitor_get_workarea(monitor, &area);
        if (area.width > 0) width = std::min(width, area.width);
        if (area.height > 0) height = std::min(height, area.height);
    }
    gtk_window_set_default_size(window, width, height);
}

}  // namespace

WebviewWindow::WebviewWindow(const WindowOptions& options)
    : label_(options.label),
      visible_(options.visible),
      focus_(options.focus),
      maximized_(options.maximized),
      fullscreen_(options.fullscreen) {}

Result<std::unique_ptr<WebviewWindow>> WebviewWindow::create(WebKitWebContext* context,
                                                             const WindowOptions& options) {
    if (context == nullptr) return make_error("no web context for window \"" + options.label + "\"");
    std::unique_ptr<WebviewWindow> self(new WebviewWindow(options));  // NOLINT: private constructor

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    self->window_ = GTK_WINDOW(window);
    gtk_window_set_title(self->window_, options.title.c_str());
    set_fitting_size(self->window_, options.width, options.height);
    gtk_window_set_resizable(self->window_, options.resizable ? TRUE : FALSE);
    gtk_window_set_decorated(self->window_, options.decorations ? TRUE : FALSE);
    gtk_window_set_focus_on_map(self->window_, options.focus ? TRUE : FALSE);
    gtk_window_set_deletable(self->window_, options.closable ? TRUE : FALSE);
    gtk_window_set_keep_above(self->window_, options.always_on_top ? TRUE : FALSE);
    gtk_window_set_skip_taskbar_hint(self->window_, options.skip_taskbar ? TRUE : FALSE);
    if (options.center) gtk_window_set_position(self->window_, GTK_WIN_POS_CENTER);
    if (options.icon) set_icon(self->window_, *options.icon);

    if (options.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(window);
        if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window, visual);
        gtk_widget_set_app_paintable(window, TRUE);
        g_signal_connect(window, "draw", G_CALLBACK(clear_background), nullptr);
    }

    self->content_manager_ = GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW,                                  //
                                              "web-context", context,                                //
                                              "user-content-manager", self->content_manager_.get(),  //
                                              "is-controlled-by-automation",                         //
                                              options.controlled_by_automation ? TRUE : FALSE, nullptr));
    self->web_view_ = WEBKIT_WEB_VIEW(view);
    if (options.transparent) {
        const GdkRGBA clear{0, 0, 0, 0};
        webkit_web_view_set_background_color(self->web_view_, &clear);
    }
    g_signal_connect(view, "decide-policy", G_CALLBACK(decide_policy), nullptr);
    g_signal_connect(view, "close", G_CALLBACK(close_requested), nullptr);
    deliver_file_drops(self->web_view_);
    gtk_container_add(GTK_CONTAINER(window), view);

    self->destroy_connection_ =
        SignalConnection(window, g_signal_connect(window, "destroy", G_CALLBACK(handle_destroy), self.get()));
    return self;
}

WebviewWindow::~WebviewWindow() {
    destroy_connection_.disconnect();
    if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(std::exchange(window_, nullptr)));
}

void WebviewWindow::handle_destroy(GtkWidget* /*widget*/, gpointer self_pointer) {
    auto* self = static_cast<WebviewWindow*>(self_pointer);
    self->window_ = nullptr;
    self->web_view_ = nullptr;
    // Moved out first: the callback is allowed to delete `self`.
    auto callback = std::move(self->on_destroyed_);
    if (callback) callback();
}

void WebviewWindow::load(const std::string& url) {
    if (web_view_ != nullptr) webkit_web_view_load_uri(web_view_, url.c_str());
}

void WebviewWindow::show() {
    if (window_ == nullptr || !visible_) return;
    if (maximized_) gtk_window_maximize(window_);
    if (fullscreen_) gtk_window_fullscreen(window_);
    gtk_widget_show_all(GTK_WIDGET(window_));
    if (focus_) gtk_window_present(window_);
}

}  // namespace vorntext::runtime
