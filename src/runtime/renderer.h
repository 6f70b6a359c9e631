#pragma once
// Which of the web engine's two ways of drawing the page suits this machine.
//
// With a GPU the engine composites the page's layers on it (the default, and what the page's
// effects are made for). Without one (a virtual machine, a remote desktop, a display server such
// as Xvfb) the same compositing runs on a software GL and costs seconds of CPU before the first
// page shows, and a share of a core for every blink of a caret; drawing without compositing is
// then far cheaper and the page is made to look the same either way.

#include <webkit2/webkit2.h>

#include <string_view>

namespace vorntext::runtime {

enum class Renderer { gpu, cpu };

// What the machine offers the web engine's GPU path.
struct GpuProbe {
    bool render_node = false;          // a DRM render node (/dev/dri/renderD*) this user can open
    std::string_view always_software;  // LIBGL_ALWAYS_SOFTWARE
    std::string_view gallium_driver;   // GALLIUM_DRIVER
};

[[nodiscard]] Renderer choose_renderer(const GpuProbe& probe);

// Looks at this machine (render nodes, the GL environment).
[[nodiscard]] GpuProbe probe_gpu();

// Sets the web view's drawing to `renderer` and, without compositing, marks the page's document
// with the class renderer-cpu; before the view loads anything.
void apply_renderer(WebKitWebView* view, Renderer renderer);

}  // namespace vorntext::runtime
