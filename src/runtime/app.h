#pragma once
// The application: built once from the builder and the application context, then runs the GTK
// event loop on the main thread until it is asked to exit or its last window goes.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/app_context.h"
#include "runtime/plugin.h"
#include "runtime/result.h"
#include "runtime/webview_window.h"

namespace vorntext::runtime {

using SetupHook = std::function<Status(App&)>;
// Called for each window right after its web view exists and before it loads anything.
using WebViewHook = std::function<void(App&, WebviewWindow&)>;

class AppBuilder {
public:
    AppBuilder& setup(SetupHook hook);
    AppBuilder& plugin(Plugin plugin);  // kept in registration order
    AppBuilder& invoke_handler(InvokeHandler handler);
    AppBuilder& on_web_view_created(WebViewHook hook);  // several run in the order added

    // Opens the display and prepares the web context; fails when either is impossible.
    Result<App> build(AppContext context) &&;

private:
    SetupHook setup_;
    std::vector<Plugin> plugins_;
    InvokeHandler invoke_handler_;
    std::vector<WebViewHook> web_view_hooks_;
};

class App {
public:
    App(App&&) noexcept;
    App& operator=(App&&) noexcept;
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    ~App();

    // Runs the event loop on the calling (main) thread; the ready event creates the windows of the
    // configuration, runs the asset setup step, the plugins' on_ready and the setup hook. Returns
    // the exit code: the one given to exit(), 0 when the last window went, 101 after a fatal failure.
    int run();
    // Ends the event loop with `code`; callable from any thread.
    void exit(int code);
    // Runs `task` on the main loop (at once when called there while the loop runs); any thread.
    void run_on_main(std::function<void()> task);
    [[nodiscard]] bool on_main_thread() const;

    // Like AppBuilder::on_web_view_created, for whoever attaches after the build (windows that
    // exist already are not revisited).
    void on_web_view_created(WebViewHook hook);

    // The desktop's leave to raise a window, handed with the user action that asked for it (a
    // Wayland activation token); the next focus request spends it.
    void offer_activation_token(std::string token);
    [[nodiscard]] std::string take_activation_token();
    // The same on X11: the X server's time of that user action (a hot-key press), which the next
    // focus request spends instead of asking the server for its time (a round trip that waits
    // behind whatever the server is drawing); 0 when none was offered.
    void offer_user_time(std::uint32_t time);
    [[nodiscard]] std::uint32_t take_user_time();

    [[nodiscard]] WebviewWindow* window(std::string_view label) const;
    [[nodiscard]] std::vector<WebviewWindow*> windows() const;

    [[nodiscard]] const AppContext& context() const;
    [[nodiscard]] const std::vector<Plugin>& plugins() const;
    [[nodiscard]] const InvokeHandler& invoke_handler() const;
    [[nodiscard]] WebKitWebContext* web_context() const;

private:
    friend class AppBuilder;
    struct Impl;
    explicit App(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace vorntext::runtime
