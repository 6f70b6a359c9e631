#include "shell/shell.h"

#include <iostream>
#include <optional>
#include <string>
#include <utility>

#include "runtime/app.h"
#include "runtime/app_context.h"
#include "runtime/clipboard.h"
#include "runtime/context_thread.h"
#include "runtime/generated.h"
#include "runtime/global_shortcut.h"
#include "runtime/test_support.h"
#include "runtime/window.h"
#include "shell/commands.h"
#include "shell/tray.h"

namespace vorntext::shell {
namespace {

constexpr int kFatalExitCode = 101;

// A platform service whose commands have not arrived yet: its namespace is registered, empty.
runtime::Plugin service(std::string name) {
    runtime::Plugin plugin;
    plugin.name = std::move(name);
    return plugin;
}

}  // namespace

int start_shell() {
    runtime::AppBuilder builder;
    builder.setup(setup_tray);
    // The platform's own window service comes with every application, before the named services.
    builder.plugin(runtime::window_plugin());
    builder.plugin(service("notification"))
        .plugin(service("shell"))
        .plugin(service("opener"))
        .plugin(service("autostart"))
        .plugin(runtime::global_shortcut_plugin())
        .plugin(runtime::clipboard_plugin())
        .plugin(service("dialog"))
        .plugin(service("fs"));
    builder.invoke_handler(dispatch_shell_command);

    std::optional<runtime::Result<runtime::AppContext>> built;
    auto thread = runtime::run_on_context_thread([assets = generated::embedded_assets, &built] {
        if (runtime::forced_failure("context")) {
            built.emplace(runtime::make_error("the configuration could not be read"));
            return;
        }
        built.emplace(runtime::build_app_context(assets));
    });
    if (!thread) {
        std::cerr << thread.error() << std::endl;
        return kFatalExitCode;
    }
    if (!built || !built->ok()) {
        const std::string reason = built ? built->error() : std::string("it ended without a result");
        std::cerr << "thread '" << runtime::kContextThreadName << "' failed: " << reason << "\n"
                  << "the generated application context failed during creation" << std::endl;
        return kFatalExitCode;
    }

    auto app = std::move(builder).build(std::move(built->value()));
    if (!app) {
        std::cerr << "error while running the application: " << app.error() << std::endl;
        return kFatalExitCode;
    }
    return app->run();
}

}  // namespace vorntext::shell
