#pragma once
// The page's default download folder is the text "Downloads\VornText" until the user chooses one.
// On this system it stands for a real folder: the desktop's download folder with VornText under
// it. Opening, listing and saving with the default all reach that folder.

#include <string>
#include <string_view>

#include "runtime/result.h"

namespace vorntext::runtime {

inline constexpr std::string_view DEFAULT_DOWNLOAD_TEXT = "Downloads\\VornText";

// The desktop's download folder (XDG, or ~/Downloads) with "VornText" under it.
[[nodiscard]] std::string default_download_folder();

// The real folder for the default text; any other path unchanged.
[[nodiscard]] std::string resolve_download_text(std::string_view path);

// Makes `folder` and its parents when missing; the failure names the folder and the system's reason.
[[nodiscard]] Status make_folder(const std::string& folder);

}  // namespace vorntext::runtime
