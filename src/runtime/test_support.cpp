/*
 * In a test build, environment variables steer the program from outside; in other builds the same
 * functions compile to stubs that do nothing. The start-up overrides read their variable on each
 * call, while the event trace shares one stream opened at its first use. Frame timing and
 * automation run later, through signals: a finished load starts a script whose completion prints
 * the time, and a new automation session is given the program's identity, then the existing main
 * view.
 */
#include "runtime/test_support.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <utility>

#include "runtime/gobject.h"

namespace vorntext::runtime {

#ifdef VORNTEXT_TEST_BUILD

namespace {

// An empty variable counts as unset, so callers need only a null test: `VORNTEXT_TEST_TRACE=`
// leaves tracing off.
const char* environment(const char* name) {
    const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read at start-up only
    return value != nullptr && *value != '\0' ? value : nullptr;
}

void print_frame_time(GObject* /*view*/, GAsyncResult* /*result*/, gpointer /*unused*/) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widening the seconds first keeps the product in 64 bits: 12 s and 345 ns give 12000000345.
    const auto nanoseconds = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    std::cerr << "vorntext-trace first-frame " << nanoseconds << std::endl;
}

void load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer /*unused*/) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    // Only the first finished load is timed. The disconnect matches on function and data together,
    // so the null here must equal the data given in trace_first_frame.
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(load_changed), nullptr);
    // The second animation frame after the load comes once the first one has been painted.
    static constexpr const char* kTwoFrames =
        "await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(1)))); return 1;";
    // The length -1 marks the script as null-terminated. The callback runs once the returned
    // promise settles, not when the script starts.
    webkit_web_view_call_async_javascript_function(view, kTwoFrames, -1, nullptr, nullptr, nullptr, nullptr,
                                                   print_frame_time, nullptr);
}

struct AutomationState {
    AutomationInfo info;
    std::function<WebKitWebView*()> main_view;
};

// Hands out a view that already exists, asking main_view afresh on each request.
WebKitWebView* create_web_view(WebKitAutomationSession* /*session*/, gpointer state) {
    return static_cast<AutomationState*>(state)->main_view();
}

// The identity has to be set inside this handler: once the session is fully created, setting it
// has no effect.
void automation_started(WebKitWebContext* /*context*/, WebKitAutomationSession* session,
                        gpointer state_pointer) {
    auto* state = static_cast<AutomationState*>(state_pointer);
    using ApplicationInfoPtr = GHandle<WebKitApplicationInfo, webkit_application_info_unref>;
    const ApplicationInfoPtr info(webkit_application_info_new());
    webkit_application_info_set_name(info.get(), state->info.name.c_str());
    webkit_application_info_set_version(info.get(), state->info.major, state->info.minor, state->info.micro);
    webkit_automation_session_set_application_info(session, info.get());
    g_signal_connect(session, "create-web-view", G_CALLBACK(create_web_view), state);
}

}  // namespace

// The whole value is compared with one name, so a single run can force one failure;
// "thread,window" would match neither.
bool forced_failure(std::string_view where) {
    const char* value = environment("VORNTEXT_TEST_FAIL");
    return value != nullptr && where == value;
}

std::optional<std::string> start_url_override() {
    const char* value = environment("VORNTEXT_TEST_START_URL");
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// An unknown or differently cased value, such as "GPU", acts like an unset one and leaves the
// choice to the caller.
std::optional<Renderer> renderer_override() {
    const char* name = environment("VORNTEXT_TEST_RENDERER");
    const std::string_view value = name != nullptr ? std::string_view(name) : std::string_view();
    if (value == "gpu") return Renderer::gpu;
    if (value == "cpu") return Renderer::cpu;
    return std::nullopt;
}

// Connect before the load finishes, or the signal is missed and nothing is printed.
void trace_first_frame(WebKitWebView* view) {
    if (environment("VORNTEXT_TEST_TRACE") == nullptr || view == nullptr) return;
    g_signal_connect(view, "load-changed", G_CALLBACK(load_changed), nullptr);
}

namespace {

// The variable is read once, at the first call; without it the stream stays closed, which is how
// tracing() and trace_event know to do nothing.
std::ofstream& trace_file() {
    static std::ofstream trace = [] {
        const char* path = environment("VORNTEXT_TEST_BRIDGE_TRACE");
        return path != nullptr ? std::ofstream(path, std::ios::app) : std::ofstream();
    }();
    return trace;
}

}  // namespace

bool tracing() { return trace_file().is_open(); }

void trace_event(std::string_view event) {
    std::ofstream& trace = trace_file();
    if (!trace.is_open()) return;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    trace << std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() << ' ' << event << '\n';
    // Flushing per event lets another process read the line at once and keeps it if this one is
    // killed.
    trace.flush();
}

bool automation_requested() { return environment("WEBKIT_INSPECTOR_SERVER") != nullptr; }

void enable_automation(WebKitWebContext* context, AutomationInfo info,
                       std::function<WebKitWebView*()> main_view) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    // Lives as long as the web context, which lives as long as the process.
    auto state = std::make_unique<AutomationState>(AutomationState{std::move(info), std::move(main_view)});
    // The connection takes over the state: its destroy notify runs when the handler goes away with
    // the context.
    g_signal_connect_data(
        context, "automation-started", G_CALLBACK(automation_started), state.release(),
        [](gpointer data, GClosure* /*closure*/) {
            // The unnamed unique_ptr dies at the end of this statement and deletes the state.
            std::unique_ptr<AutomationState>(static_cast<AutomationState*>(data));
        },
        G_CONNECT_DEFAULT);
}

#else

bool forced_failure(std::string_view /*where*/) { return false; }
std::optional<std::string> start_url_override() { return std::nullopt; }
std::optional<Renderer> renderer_override() { return std::nullopt; }
void trace_first_frame(WebKitWebView* /*view*/) {}
void trace_event(std::string_view /*event*/) {}
bool tracing() { return false; }
bool automation_requested() { return false; }
void enable_automation(WebKitWebContext* /*context*/, AutomationInfo /*info*/,
                       std::function<WebKitWebView*()> /*main_view*/) {}

#endif

}  // namespace vorntext::runtime
