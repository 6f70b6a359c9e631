#pragma once
// The "window" platform service: what the page may do with its own window (show, hide, focus,
// minimise, maximise, move), and the drag-area script that lets marked elements move the window.

#include <string>
#include <string_view>

#include "runtime/plugin.h"
#include "runtime/result.h"

namespace vorntext::runtime {

// The text a command answers when its `label` names no window.
std::string no_window_text(std::string_view label);

class App;

// Shows the window `label`, or gives no_window_text.
Status show_window(App& app, std::string_view label);
// Raises the window `label` and gives it the keyboard focus, or gives no_window_text.
Status focus_window(App& app, std::string_view label);

// Commands "show", "hide", "set_focus", "minimize", "toggle_maximize",
// "internal_toggle_maximize" and "start_dragging", each with an optional `label` (the calling
// window when absent); the page script of the drag area.
Plugin make_window_plugin();

}  // namespace vorntext::runtime
