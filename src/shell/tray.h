#pragma once
// The tray icon and its menu, built by the setup hook on the ready event.

#include <string>
#include <string_view>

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

}  // namespace vorntext::shell
