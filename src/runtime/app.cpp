/*
 * Runs the application from start to exit around one GLib main loop. `AppBuilder` collects hooks
 * and plugins, and `build` moves them into a heap-allocated `Impl` together with GTK, the web
 * context and the loop. `App::run` queues `ready`, which creates the windows, then sets up the
 * assets, the plugins and the setup hook in that order. Windows live in a map by label, and losing
 * the last one ends the loop. State in `Impl` is meant for the main thread; other threads reach it
 * through `run_on_main`.
 */
#include "runtime/app.h"

#include <cmath>
#include <cstdint>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <utility>

#include "runtime/asset_scheme.h"
#include "runtime/bridge_webkit.h"
#include "runtime/gobject.h"
#include "runtime/page_recovery.h"
#include "runtime/renderer.h"
#include "runtime/test_support.h"
#include "runtime/web_memory.h"

namespace vorntext::runtime {
namespace {

constexpr int kFatalExitCode = 101;

// Sizes are checked before rounding, so the result fits an int: 799.5 gives 800, while 0.5, NaN
// and 200000 give the fallback.
int logical_pixels(double value, int fallback) {
    if (!std::isfinite(value) || value < 1 || value > 100000) return fallback;
    return static_cast<int>(std::lround(value));
}

std::string data_directory(const std::string& base, const std::string& identifier) {
    return take_string(g_build_filename(base.c_str(), identifier.c_str(), nullptr));
}

// Tasks handed to the main loop from any thread.
struct MainLoopTask {
    std::function<void()> task;
};

gboolean run_task(gpointer data) {
    static_cast<MainLoopTask*>(data)->task();
    return G_SOURCE_REMOVE;
}

// The temporary takes ownership and deletes the task at the end of the statement.
void free_task(gpointer data) { std::unique_ptr<MainLoopTask>(static_cast<MainLoopTask*>(data)); }

}  // namespace

struct App::Impl {
    explicit Impl(AppContext built) : context(std::move(built)) {}

    AppContext context;
    SetupHook setup;
    std::vector<Plugin> plugins;
    InvokeHandler invoke_handler;
    std::vector<WebViewHook> web_view_hooks;

    GObjectPtr<WebKitWebsiteDataManager> data_manager;
    GObjectPtr<WebKitWebContext> web_context;
    bool automation = false;
    // Declared after the web context: windows go before the context that made their web views.
    std::map<std::string, std::unique_ptr<WebviewWindow>, std::less<>> windows;

    GMainLoopPtr loop;
    std::thread::id main_thread;
    // Set in `run`, not in `build`, because an `App` can still be moved between the two. It is
    // null until then, and the `App` must stay in place while the loop runs.
    App* owner = nullptr;
    int exit_code = 0;
    bool exit_requested = false;
    std::string activation_token;
    std::uint32_t user_time = 0;

    // The first request wins: after `fatal` has set 101, closing the last window asks for 0 and
    // changes nothing.
    void quit(int code) {
        if (exit_requested) return;
        exit_requested = true;
        exit_code = code;
        if (loop) g_main_loop_quit(loop.get());
    }

    // Only asks the loop to stop, so callers must return themselves or the start would go on.
    void fatal(const std::string& message) {
        std::cerr << message << std::endl;
        quit(kFatalExitCode);
    }

    // The checks and the creation come before the window is registered, so a failure leaves the
    // map as it was. Needs `owner`, so it can only run once `run` has begun.
    Status create_window(const WindowConfig& config) {
        if (forced_failure("window"))
            return make_error("the window \"" + config.label + "\" could not be created");
        if (windows.contains(config.label))
            return make_error("a window labelled \"" + config.label + "\" exists already");
        WindowOptions options;
        options.label = config.label;
        options.title = config.title;
        // Each side falls back on its own: a width of 0 with a height of 700 gives 800 x 700.
        options.width = logical_pixels(config.width, 800);
        options.height = logical_pixels(config.height, 600);
        options.transparent = config.transparent;
        options.decorations = config.decorations;
        options.visible = config.visible;
        options.focus = config.focus;
        options.resizable = config.resizable;
        options.closable = config.closable;
        options.center = config.center;
        options.maximized = config.maximized;
        options.fullscreen = config.fullscreen;
        options.always_on_top = config.always_on_top;
        options.skip_taskbar = config.skip_taskbar;
        options.icon = context.default_window_icon;
        // The platform's own file-drop handling is never installed: a dropped file always reaches
        // the page as an ordinary drag-and-drop of the web view.
        options.controlled_by_automation = automation;
        auto created = WebviewWindow::create(web_context.get(), options);
        if (!created) return make_error(created.error());
        WebviewWindow& window = **created;
        // The label is copied into the callback, which outlives this call and its `config`.
        window.on_destroyed([this, label = config.label] { window_destroyed(label); });
        // Moves the owning pointer, not the window, so the `window` reference stays valid below.
        windows.emplace(config.label, std::move(*created));
        attach_bridge(*owner, window);
        for (const auto& hook : web_view_hooks) hook(*owner, window);
        apply_renderer(window.web_view(), renderer_override().value_or(choose_renderer(probe_gpu())));
        trace_first_frame(window.web_view());
        recover_web_process(window.web_view());
        // Loading comes after the bridge, the hooks and the renderer choice, so they are in place
        // before the first page starts.
        window.load(start_url_override().value_or(asset_url(config.url)));
        window.show();
        return ok_status();
    }

    void window_destroyed(const std::string& label) {
        auto found = windows.find(label);
        if (found == windows.end()) return;
        // The window object is inside its own destroy signal: let it finish before it goes.
        auto gone = std::move(found->second);
        // Erased before the test for an empty map, so the window being closed no longer counts.
        windows.erase(found);
        // The task does nothing itself: the window goes when `free_task` deletes the capture. A
        // `shared_ptr` is used because `std::function` needs a copyable callable.
        run_later([keep = std::shared_ptr<WebviewWindow>(std::move(gone))] {});
        if (windows.empty()) quit(0);
    }

    // Queues the task even when called on the main thread, so it runs only after the current
    // callback has returned, unlike `run_on_main`. `release` hands ownership to GLib.
    void run_later(std::function<void()> task) {
        auto owned = std::make_unique<MainLoopTask>(MainLoopTask{std::move(task)});
        g_idle_add_full(G_PRIORITY_DEFAULT, run_task, owned.release(), free_task);
    }

    // Windows come first, so plugins and the setup hook can look them up. Each failure stops the
    // sequence. If no window is configured for creation the loop keeps running, since only the
    // loss of a window leads to the test for an empty map.
    void ready() {
        for (const auto& config : context.configuration.windows) {
            if (!config.create) continue;
            if (auto created = create_window(config); !created) {
                fatal("Failed to setup app: " + created.error());
                return;
            }
        }
        if (context.assets) context.assets->setup();
        for (const auto& plugin : plugins) {
            if (!plugin.on_ready) continue;
            if (auto readied = plugin.on_ready(*owner); !readied) {
                fatal("Failed to setup app: " + readied.error());
                return;
            }
        }
        Status hooked = ok_status();
        if (forced_failure("hook")) {
            hooked = make_error("the setup hook was made to fail");
        } else if (setup) {
            hooked = setup(*owner);
        }
        if (!hooked) fatal("Failed to setup app: error encountered during setup hook: " + hooked.error());
    }

    // Without a window "main" the first label in sort order is taken, so "about" comes before
    // "zoom"; without windows the result is null.
    WebKitWebView* main_web_view() const {
        auto found = windows.find("main");
        if (found != windows.end()) return found->second->web_view();
        return windows.empty() ? nullptr : windows.begin()->second->web_view();
    }
};

// A second call replaces the hook, as with `invoke_handler`, while plugins and web view hooks add
// up and run in the order they were added.
AppBuilder& AppBuilder::setup(SetupHook hook) {
    setup_ = std::move(hook);
    return *this;
}

AppBuilder& AppBuilder::plugin(Plugin plugin) {
    plugins_.push_back(std::move(plugin));
    return *this;
}

AppBuilder& AppBuilder::invoke_handler(InvokeHandler handler) {
    invoke_handler_ = std::move(handler);
    return *this;
}

AppBuilder& AppBuilder::on_web_view_created(WebViewHook hook) {
    web_view_hooks_.push_back(std::move(hook));
    return *this;
}

// Callable only on an rvalue, because it moves the builder's parts out. The calling thread is
// recorded as the main thread, so `run` belongs on the same one.
Result<App> AppBuilder::build(AppContext context) && {
    if (!context.assets) return make_error("the application context has no asset table");
    // Docks and task bars match a running program to its installed desktop entry by the window's
    // class (X11) and app id (Wayland): both are the identifier, the entry's own name. GTK takes
    // the app id from the program name, and sets the class from it, capitalised, during its
    // initialisation: the class is set again afterwards.
    const char* identifier_text = context.configuration.identifier.c_str();
    g_set_prgname(identifier_text);
    // Unlike `gtk_init`, this returns on failure instead of ending the process, so the caller gets
    // an error to report.
    if (gtk_init_check(nullptr, nullptr) == FALSE) {
        const char* display = g_getenv("DISPLAY");
        return make_error("cannot open the display \"" + std::string(display != nullptr ? display : "") +
                          "\"");
    }
    gdk_set_program_class(identifier_text);
    // `identifier_text` points into `context` and must not be used after this move; the identifier
    // is read again from `impl` below.
    auto impl = std::make_unique<App::Impl>(std::move(context));
    impl->setup = std::move(setup_);
    impl->plugins = std::move(plugins_);
    impl->invoke_handler = std::move(invoke_handler_);
    impl->web_view_hooks = std::move(web_view_hooks_);
    impl->main_thread = std::this_thread::get_id();

    // The page's storage persists per user, under the program's identifier.
    const std::string& identifier = impl->context.configuration.identifier;
    const std::string data = data_directory(g_get_user_data_dir(), identifier);
    const std::string cache = data_directory(g_get_user_cache_dir(), identifier);
    impl->data_manager = GObjectPtr<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr));
    impl->web_context = new_web_context(impl->data_manager.get());
    // One local document for the life of the process: no back-forward or large resource caches.
    webkit_web_context_set_cache_model(impl->web_context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    // No window exists before `ready`, so the scheme is registered ahead of the first load. The
    // assets are owned by `impl`, as is the web context.
    register_asset_scheme(impl->web_context.get(), *impl->context.assets);

    if (automation_requested()) {
        impl->automation = true;
        const auto& package = impl->context.package_info;
        // A raw pointer is enough: moving the `App` moves only its `unique_ptr`, and the `Impl`
        // stays at its address.
        App::Impl* state = impl.get();
        enable_automation(
            impl->web_context.get(),
            AutomationInfo{package.name, package.version.major, package.version.minor, package.version.patch},
            [state] { return state->main_web_view(); });
    }
    impl->loop = GMainLoopPtr(g_main_loop_new(nullptr, FALSE));
    return App(std::move(impl));
}

App::App(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here, where `Impl` is complete, because destroying it through a `unique_ptr` needs the
// full type.
App::App(App&&) noexcept = default;
App& App::operator=(App&&) noexcept = default;
App::~App() = default;

int App::run() {
    impl_->owner = this;
    // A quit before the loop runs would be lost, as `g_main_loop_run` starts it regardless. After
    // `exit(3)` this returns 3 without creating a window.
    if (impl_->exit_requested) return impl_->exit_code;
    // The ready event: the first thing the loop does once it runs.
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer impl) {
            static_cast<Impl*>(impl)->ready();
            return G_SOURCE_REMOVE;
        },
        impl_.get(), nullptr);
    g_main_loop_run(impl_->loop.get());
    return impl_->exit_code;
}

void App::exit(int code) {
    if (on_main_thread()) {
        impl_->quit(code);
        return;
    }
    // `quit` changes plain fields, so another thread passes the call to the main loop. The `App`
    // must still exist when the task runs.
    run_on_main([this, code] { impl_->quit(code); });
}

// Called from within the main loop, the task runs before this returns; from another thread while
// the loop runs, it is queued there.
void App::run_on_main(std::function<void()> task) {
    auto owned = std::make_unique<MainLoopTask>(MainLoopTask{std::move(task)});
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_task, owned.release(), free_task);
}

// Applies to windows created afterwards. A hook must not add another, as `create_window` is
// walking this vector while it runs.
void App::on_web_view_created(WebViewHook hook) { impl_->web_view_hooks.push_back(std::move(hook)); }

bool App::on_main_thread() const { return std::this_thread::get_id() == impl_->main_thread; }

void App::offer_activation_token(std::string token) { impl_->activation_token = std::move(token); }

void App::offer_user_time(std::uint32_t time) { impl_->user_time = time; }

// Taking clears the value, so one offer serves one use: a second call gives 0, and the token below
// gives an empty string.
std::uint32_t App::take_user_time() { return std::exchange(impl_->user_time, 0); }

std::string App::take_activation_token() { return std::exchange(impl_->activation_token, {}); }

// The pointer is not owning and lasts only as long as the window; an unknown label gives null.
WebviewWindow* App::window(std::string_view label) const {
    auto found = impl_->windows.find(label);
    return found == impl_->windows.end() ? nullptr : found->second.get();
}

// A snapshot in label order, so windows opened or closed later do not change the list itself.
std::vector<WebviewWindow*> App::windows() const {
    std::vector<WebviewWindow*> all;
    all.reserve(impl_->windows.size());
    for (const auto& [label, window] : impl_->windows) all.push_back(window.get());
    return all;
}

const AppContext& App::context() const { return impl_->context; }
const std::vector<Plugin>& App::plugins() const { return impl_->plugins; }
const InvokeHandler& App::invoke_handler() const { return impl_->invoke_handler; }
WebKitWebContext* App::web_context() const { return impl_->web_context.get(); }

}  // namespace vorntext::runtime
