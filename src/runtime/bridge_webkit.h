#pragma once
// The command bridge in a window's web view: one message handler with reply per window's content
// manager, reachable only from the top frame (an isolated script world with a relay script), and
// the channels that carry host messages back to the page, in order.

#include <webkit2/webkit2.h>

#include <string>

namespace vorntext::runtime {

class App;
class WebviewWindow;

// Attaches the bridge to the window's web view before it loads anything; the application runs it
// for every window it creates (a web-view-created hook). The bridge lives as long as the web view.
void attach_bridge(App& app, WebviewWindow& window);

}  // namespace vorntext::runtime
