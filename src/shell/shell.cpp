#include "shell/shell.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "runtime/app.h"
#include "runtime/app_context.h"
#include "runtime/autostart.h"
#include "runtime/clipboard.h"
#include "runtime/context_thread.h"
#include "runtime/default_folder.h"
#include "runtime/dialog.h"
#include "runtime/downloads.h"
#include "runtime/fs.h"
#include "runtime/generated.h"
#include "runtime/global_shortcut.h"
#include "runtime/notification.h"
#include "runtime/opener.h"
#include "runtime/save_choices.h"
#include "runtime/shell.h"
#include "runtime/test_support.h"
#include "runtime/window.h"
#include "shell/commands.h"
#include "shell/tray.h"

namespace vorntext::shell {
namespace {

constexpr int kFatalExitCode = 101;
// Recorded with the login item; nothing reads it, so a start at login is like any other start.
constexpr std::string_view kAutostartArgument = "--minimized";

}  // namespace

int start_shell() {
    runtime::AppBuilder builder;
    builder.setup(setup_tray);
    // The save dialog's answers are the only paths the file-system service writes.
    auto save_choices = std::make_shared<runtime::SaveChoices>();
    // A save the user began may end in one download, when writing it fails.
    auto download_permit = std::make_shared<runtime::DownloadPermit>();
    // The platform's own window service comes with every application, before the named services.
    builder.plugin(runtime::make_window_plugin());
    builder.plugin(runtime::make_notification_plugin())
        .plugin(runtime::make_shell_plugin())
        .plugin(runtime::make_opener_plugin())
        .plugin(runtime::make_autostart_plugin({std::string(kAutostartArgument)}))
        .plugin(runtime::make_global_shortcut_plugin())
        .plugin(runtime::make_clipboard_plugin())
        .plugin(runtime::make_dialog_plugin(save_choices, download_permit))
        .plugin(runtime::make_fs_plugin(save_choices, download_permit));
    // How a download that the page started ended (the Save As fallback), for the page to report.
    auto download_outcomes = std::make_shared<runtime::DownloadOutcomes>();
    builder.invoke_handler([download_outcomes](runtime::App& app, const runtime::Invocation& invocation,
                                               runtime::ReplyPtr reply) {
        if (invocation.command == runtime::AWAIT_DOWNLOAD_COMMAND) {
            download_outcomes->await_next(std::move(reply));
            return true;
        }
        // The folder that the page's default text stands for, to show it as it is.
        if (invocation.command == runtime::DEFAULT_FOLDER_COMMAND) {
            reply->resolve(runtime::default_download_folder());
            return true;
        }
        return dispatch_shell_command(app, invocation, std::move(reply));
    });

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
    const runtime::DownloadSaver downloads(app->web_context(), download_outcomes, download_permit);
    return app->run();
}

}  // namespace vorntext::shell
