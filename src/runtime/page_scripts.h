#pragma once
// The page scripts of the platform services: added to a window's web view before it loads, in the
// order the services were registered, at document start and in the top frame only.

namespace vorntext::runtime {

class App;
class WebviewWindow;

// A web-view-created hook: runs after the bridge is attached, so that its relay is in place
// before any service script asks the host something.
void add_service_page_scripts(App& app, WebviewWindow& window);

}  // namespace vorntext::runtime
