#include "runtime/renderer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "runtime/gobject.h"

namespace vorntext::runtime {
namespace {

bool any_render_node() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("renderD")) continue;
        // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): open(2) takes its flags as varargs
        const int fd = open(entry.path().c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) continue;
        close(fd);
        return true;
    }
    return false;
}

std::string_view environment(const char* name) {
    const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): read at start-up only
    return value != nullptr ? std::string_view(value) : std::string_view();
}

}  // namespace

Renderer choose_renderer(const GpuProbe& probe) {
    // Mesa's switches for a software GL, as a user or a remote session sets them.
    if (!probe.always_software.empty() && probe.always_software != "0" && probe.always_software != "false")
        return Renderer::cpu;
    if (probe.gallium_driver == "llvmpipe" || probe.gallium_driver == "softpipe" ||
        probe.gallium_driver == "swr")
        return Renderer::cpu;
    // The engine's GPU path draws through a render node; without one it falls back to software GL.
    return probe.render_node ? Renderer::gpu : Renderer::cpu;
}

GpuProbe probe_gpu() {
    return GpuProbe{any_render_node(), environment("LIBGL_ALWAYS_SOFTWARE"), environment("GALLIUM_DRIVER")};
}

void apply_renderer(WebKitWebView* view, Renderer renderer) {
    if (view == nullptr || renderer == Renderer::gpu) return;  // the engine's own default
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // The page draws what this renderer cannot (backdrop blurs) in another way under this mark.
    static constexpr const char* kMark = "document.documentElement.classList.add('renderer-cpu');";
    using UserScriptPtr = GHandle<WebKitUserScript, webkit_user_script_unref>;
    const UserScriptPtr script(webkit_user_script_new(kMark, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr,
                                                      nullptr));
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script.get());
}

}  // namespace vorntext::runtime
