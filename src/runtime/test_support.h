#pragma once
// Hooks that exist only in test builds (VORNTEXT_TEST_BUILD); in the shipped program every one
// of them is inert: no failure can be forced, no automation is allowed, nothing is traced.
//
//   VORNTEXT_TEST_FAIL=thread|context|window|hook   force that start-up failure
//   VORNTEXT_TEST_FAIL=data-control                 ignore the Wayland compositor's clipboard
//                                                   access for programs without the keyboard, as
//                                                   on a desktop that has none
//   VORNTEXT_TEST_START_URL=URL                     load URL instead of the page (benchmark floor)
//   VORNTEXT_TEST_TRACE=1                           print "vorntext-trace first-frame <ns>" to
//                                                   stderr (CLOCK_MONOTONIC) once the loaded page
//                                                   has rendered a frame
//   VORNTEXT_TEST_BRIDGE_TRACE=FILE                 append "<CLOCK_MONOTONIC ns> <event>" for each
//                                                   traced event (bridge arrivals, hot-key presses)
//   VORNTEXT_TEST_RENDERER=gpu|cpu                  draw the page that way, whatever the machine
//                                                   offers (to look at the other path)
//   WEBKIT_INSPECTOR_SERVER (set by WebKitWebDriver) allow WebDriver to drive the window "main"

#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/renderer.h"

namespace vorntext::runtime {

[[nodiscard]] bool forced_failure(std::string_view where);
[[nodiscard]] std::optional<std::string> start_url_override();
[[nodiscard]] std::optional<Renderer> renderer_override();
void trace_first_frame(WebKitWebView* view);
// Appends "<CLOCK_MONOTONIC ns> <event>" to the bridge trace, so that benchmarks can time what the
// host sees on its own clock. Only names go there, never arguments.
void trace_event(std::string_view event);
// Whether trace_event writes anywhere (so that callers build no names for nothing).
[[nodiscard]] bool tracing();

[[nodiscard]] bool automation_requested();
struct AutomationInfo {
    std::string name;  // must equal the WebDriver client's browserName
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t micro = 0;
};
// Lets WebDriver sessions drive the web view that `main_view` gives (built as controlled by
// automation).
void enable_automation(WebKitWebContext* context, AutomationInfo info,
                       std::function<WebKitWebView*()> main_view);

}  // namespace vorntext::runtime
