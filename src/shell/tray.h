#pragma once
// The tray icon and its menu, built by the setup hook on the ready event.

#include <gio/gio.h>

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/app.h"
#include "runtime/assets.h"
#include "runtime/result.h"

namespace vorntext::shell {

// Puts the icon with its menu ("Show Workspace", "Quit VornText") into the notification area.
runtime::Status setup_tray(runtime::App& app);

// Acts on the menu item `id`: "quit" ends the program with 0, "show" brings back window "main".
void on_tray_menu_event(runtime::App& app, std::string_view id);

// Writes `icon` as a PNG file into `directory` (made when missing) and gives the file's path; a
// tray host reads the icon from there.
runtime::Result<std::string> write_tray_icon(const runtime::RgbaImage& icon, const std::string& directory);

// Where the tray icon's picture may go, in order: the runtime folder, then the cache folder (a
// private temporary folder comes last, made only when both fail).
std::vector<std::string> tray_icon_folders();

// Writes the icon into the first of `folders` that takes it; the failure names every folder tried
// with the system's reason.
runtime::Result<std::string> write_tray_icon_somewhere(const runtime::RgbaImage& icon,
                                                       const std::vector<std::string>& folders);

// The indicator library publishes no ToolTip property, and a tray host shows a bare icon without
// one. The property is added on the bus connection itself: a Get of it is answered here, and the
// library's answer to GetAll gets it added. Any program on the session bus can call the item, so
// a GetAll is remembered only until its call is answered, whatever the answer (a result, or a
// refusal for an object that is not there), calls that want no answer are not remembered at all,
// and at most `max_pending` are remembered at once. Runs on the bus's worker thread.
class ToolTipFilter {
public:
    static constexpr std::size_t max_pending = 64;

    // One message passing the connection: what goes on in its place (the message itself, an
    // answer with the ToolTip added), or nullptr when it was answered here. Takes `message`.
    GDBusMessage* pass(GDBusConnection* connection, GDBusMessage* message, bool incoming);

    // GetAll calls waiting for their answer.
    [[nodiscard]] std::size_t pending() const;

private:
    mutable std::mutex lock_;
    std::deque<std::pair<std::string, guint32>> pending_;  // (sender, serial), oldest first
};

}  // namespace vorntext::shell
