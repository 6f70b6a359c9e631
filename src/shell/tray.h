#pragma once
// The tray icon and its menu, built by the setup hook on the ready event.

#include <string>
#include <string_view>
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

}  // namespace vorntext::shell
