#include "runtime/web_memory.h"

namespace vorntext::runtime {
namespace {

using MemoryPressureSettingsPtr = GHandle<WebKitMemoryPressureSettings, webkit_memory_pressure_settings_free>;

// The handler's figures are fractions of a memory limit, in MB: strict from 96 MB of the web
// process's own pages (about twice the page at rest), conservative a little below it, never killed.
constexpr unsigned kMemoryLimitMb = 192;
constexpr double kConservativeThreshold = 0.45;
constexpr double kStrictThreshold = 0.5;
constexpr double kNeverKill = 0.0;
constexpr double kPollSeconds = 30.0;

}  // namespace

GObjectPtr<WebKitWebContext> new_web_context(WebKitWebsiteDataManager* data_manager) {
    MemoryPressureSettingsPtr settings(webkit_memory_pressure_settings_new());
    webkit_memory_pressure_settings_set_memory_limit(settings.get(), kMemoryLimitMb);
    // The strict threshold first: the conservative one must stay below it.
    webkit_memory_pressure_settings_set_strict_threshold(settings.get(), kStrictThreshold);
    webkit_memory_pressure_settings_set_conservative_threshold(settings.get(), kConservativeThreshold);
    webkit_memory_pressure_settings_set_kill_threshold(settings.get(), kNeverKill);
    webkit_memory_pressure_settings_set_poll_interval(settings.get(), kPollSeconds);
    return GObjectPtr<WebKitWebContext>::adopt(
        WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data_manager,
                                        "memory-pressure-settings", settings.get(), nullptr)));
}

}  // namespace vorntext::runtime
