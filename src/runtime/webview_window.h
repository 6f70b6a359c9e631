#pragma once
// One top-level GTK window holding one web view, with its own content manager so that whatever
// the bridge registers there belongs to exactly this window.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "runtime/assets.h"
#include "runtime/gobject.h"
#include "runtime/result.h"

namespace vorntext::runtime {

struct WindowOptions {
    std::string label;
    std::string title;
    int width = 800;  // logical pixels of the content area
    int height = 600;
    bool transparent = false;
    bool decorations = true;
    bool visible = true;
    bool focus = true;
    bool resizable = true;
    bool closable = true;
    bool center = false;
    bool maximized = false;
    bool fullscreen = false;
    bool always_on_top = false;
    bool skip_taskbar = false;
    std::optional<RgbaImage> icon;  // pixels must outlive the window (constant program data)
    bool controlled_by_automation = false;
};

class WebviewWindow {
public:
    // Builds the window and its web view without showing or loading anything yet, so that
    // whoever attaches to the web view does so before the first document exists.
    static Result<std::unique_ptr<WebviewWindow>> create(WebKitWebContext* context,
                                                         const WindowOptions& options);

    WebviewWindow(const WebviewWindow&) = delete;
    WebviewWindow& operator=(const WebviewWindow&) = delete;
    WebviewWindow(WebviewWindow&&) = delete;
    WebviewWindow& operator=(WebviewWindow&&) = delete;
    ~WebviewWindow();  // destroys the GTK window if it still exists, without calling on_destroyed

    [[nodiscard]] const std::string& label() const { return label_; }
    // Both are null once the window was destroyed.
    [[nodiscard]] GtkWindow* gtk_window() const { return window_; }
    [[nodiscard]] WebKitWebView* web_view() const { return web_view_; }
    [[nodiscard]] WebKitUserContentManager* content_manager() const { return content_manager_.get(); }

    void load(const std::string& url);
    // Maps the window as the options say (visible, focused).
    void show();
    // Called once when the GTK window is destroyed (by the system, by the page or by WebDriver).
    // The callback may delete this object.
    void on_destroyed(std::function<void()> callback) { on_destroyed_ = std::move(callback); }

private:
    explicit WebviewWindow(const WindowOptions& options);
    static void handle_destroy(GtkWidget* widget, gpointer self);

    std::string label_;
    bool visible_;
    bool focus_;
    bool maximized_;
    bool fullscreen_;
    GtkWindow* window_ = nullptr;        // owned by GTK's list of toplevels until destroyed
    WebKitWebView* web_view_ = nullptr;  // owned by the window
    GObjectPtr<WebKitUserContentManager> content_manager_;
    SignalConnection destroy_connection_;
    std::function<void()> on_destroyed_;
};

}  // namespace vorntext::runtime
