#include "shell/tray.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "runtime/gobject.h"
#include "runtime/window.h"

namespace vorntext::shell {
namespace {

constexpr int kFatalExitCode = 101;
constexpr std::string_view kMainWindow = "main";

using runtime::GErrorPtr;
using runtime::GObjectPtr;

// The icon and its menu live until the process ends; nothing changes them after the setup hook.
struct Tray {
    GObjectPtr<GtkWidget> menu;
    GObjectPtr<AppIndicator> indicator;
};
Tray& the_tray() {
    static Tray tray;
    return tray;
}

[[noreturn]] void exit_now(int code) { std::exit(code); }

// The caller's place in the source comes with the failure.
void fatal(runtime::App& app, const std::string& failure, const char* file = __builtin_FILE(),
           int line = __builtin_LINE()) {
    std::cerr << failure << " at " << file << ":" << line << std::endl;
    app.exit(kFatalExitCode);
}

struct ItemAction {
    runtime::App* app;
    std::string id;
};

void on_activate(GtkMenuItem* /*item*/, gpointer data) {
    const auto* action = static_cast<const ItemAction*>(data);
    on_tray_menu_event(*action->app, action->id);
}

void free_action(gpointer data, GClosure* /*closure*/) {
    const std::unique_ptr<ItemAction> owned(static_cast<ItemAction*>(data));
}

GtkWidget* menu_item(runtime::App& app, const std::string& id, const char* text) {
    GtkWidget* item = gtk_menu_item_new_with_label(text);
    gtk_widget_set_sensitive(item, TRUE);
    auto action = std::make_unique<ItemAction>(ItemAction{&app, id});
    g_signal_connect_data(item, "activate", G_CALLBACK(on_activate), action.release(), free_action,
                          GConnectFlags{});
    return item;
}

}  // namespace

runtime::Result<std::string> write_tray_icon(const runtime::RgbaImage& icon, const std::string& directory) {
    const auto row = static_cast<std::size_t>(icon.width) * 4;
    if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != row * icon.height) {
        return runtime::make_error("the default window icon is not a complete RGBA image");
    }
    // gdk-pixbuf only reads the pixels here, while encoding.
    auto pixbuf = GObjectPtr<GdkPixbuf>::adopt(
        gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                 static_cast<int>(icon.height), static_cast<int>(row), nullptr, nullptr));
    gchar* png = nullptr;
    gsize png_size = 0;
    GErrorPtr error;
    if (!pixbuf || !gdk_pixbuf_save_to_buffer(pixbuf.get(), &png, &png_size, "png", error.out(), nullptr)) {
        return runtime::make_error("the tray icon could not be encoded: " + error.message());
    }
    const runtime::GCharPtr png_owner(png);
    if (g_mkdir_with_parents(directory.c_str(), 0700) != 0) {
        return runtime::make_error("the folder " + directory +
                                   " for the tray icon could not be made: " + std::strerror(errno));
    }
    const std::string path = directory + "/tray-icon-" + std::to_string(icon.width) + ".png";
    // Written whole or not at all, so a second running copy never reads half a file.
    if (!g_file_set_contents(path.c_str(), png, static_cast<gssize>(png_size), error.out())) {
        return runtime::make_error("the tray icon could not be written: " + error.message());
    }
    return path;
}

std::vector<std::string> tray_icon_folders() {
    return {std::string(g_get_user_runtime_dir()) + "/vorntext",
            std::string(g_get_user_cache_dir()) + "/vorntext"};
}

runtime::Result<std::string> write_tray_icon_somewhere(const runtime::RgbaImage& icon,
                                                       const std::vector<std::string>& folders) {
    std::string reasons;
    for (const auto& folder : folders) {
        auto path = write_tray_icon(icon, folder);
        if (path) return path;
        reasons += (reasons.empty() ? "" : "; ") + path.error();
    }
    if (reasons.empty()) reasons = "no folder to write it to";
    return runtime::make_error("the tray icon could not be written: " + reasons);
}

runtime::Status setup_tray(runtime::App& app) {
    GtkWidget* quit = menu_item(app, "quit", "Quit VornText");
    GtkWidget* show = menu_item(app, "show", "Show Workspace");
    auto menu = GObjectPtr<GtkWidget>::adopt(gtk_menu_new());
    gtk_menu_shell_append(GTK_MENU_SHELL(menu.get()), show);
    gtk_menu_shell_append(GTK_MENU_SHELL(menu.get()), quit);
    gtk_widget_show_all(menu.get());

    const auto& icon = app.context().default_window_icon;
    if (!icon) return runtime::make_error("the application context has no default window icon");
    auto path = write_tray_icon_somewhere(*icon, tray_icon_folders());
    if (!path) {
        // Last, a private folder of its own among the temporary files.
        GErrorPtr error;
        const std::string temporary = runtime::take_string(g_dir_make_tmp("vorntext-XXXXXX", error.out()));
        if (temporary.empty()) {
            return runtime::make_error(path.error() + "; no temporary folder either: " + error.message());
        }
        auto written = write_tray_icon(*icon, temporary);
        if (!written) return runtime::make_error(path.error() + "; " + written.error());
        path = std::move(written);
    }

    // Every running copy has an icon of its own.
    const std::string id = "vorntext-" + std::to_string(getpid());
    auto indicator = GObjectPtr<AppIndicator>::adopt(
        app_indicator_new(id.c_str(), path->c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS));
    if (!indicator) return runtime::make_error("the tray icon could not be made");
    app_indicator_set_menu(indicator.get(), GTK_MENU(menu.get()));
    app_indicator_set_status(indicator.get(), APP_INDICATOR_STATUS_ACTIVE);

    the_tray() = Tray{std::move(menu), std::move(indicator)};
    return runtime::ok_status();
}

void on_tray_menu_event(runtime::App& app, std::string_view id) {
    if (id == "quit") {
        // The menu answers from inside the loop; should no loop be running, nothing could end it.
        if (g_main_depth() == 0) exit_now(0);
        app.exit(0);
        return;
    }
    if (id == "show") {
        if (app.window(kMainWindow) == nullptr) return;
        if (auto shown = runtime::show_window(app, kMainWindow); !shown) return fatal(app, shown.error());
        if (auto focused = runtime::focus_window(app, kMainWindow); !focused) {
            return fatal(app, focused.error());
        }
    }
}

}  // namespace vorntext::shell
