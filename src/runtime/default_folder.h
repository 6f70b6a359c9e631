#pragma once
// The page's default download folder is the text "Downloads\VornText" until the user chooses one.
// On this system it stands for a real folder: the desktop's download folder with VornText under
// it. Opening, listing and saving with the default all reach that folder.
//
// A folder that cannot serve as the download folder is refused with one of the FOLDER_* reasons
// in the error text, so that the page can tell the user what is wrong with it.

#include <optional>
#include <string>
#include <string_view>

#include "runtime/result.h"

namespace vorntext::runtime {

inline constexpr std::string_view DEFAULT_DOWNLOAD_TEXT = "Downloads\\VornText";

// The host command that answers the real folder the default text stands for (an absolute path;
// asking makes nothing). The page shows it in place of the default text.
inline constexpr std::string_view DEFAULT_FOLDER_COMMAND = "default_download_folder";

inline constexpr std::string_view FOLDER_CANNOT_BE_MADE = "it does not exist and cannot be made";
inline constexpr std::string_view FOLDER_MISSING = "it does not exist";
inline constexpr std::string_view FOLDER_NOT_A_FOLDER = "it is not a folder";
inline constexpr std::string_view FOLDER_UNREADABLE = "it cannot be read";

// The desktop's download folder (XDG, or ~/Downloads) with "VornText" under it.
[[nodiscard]] std::string default_download_folder();

// The real folder for the default text; any other path unchanged.
[[nodiscard]] std::string resolve_download_text(std::string_view path);

// Makes `folder` and its parents when missing. The failure is FOLDER_NOT_A_FOLDER when something
// else stands in its place, else FOLDER_CANNOT_BE_MADE with the system's reason.
[[nodiscard]] Status make_folder(const std::string& folder);

// What keeps `path` (followed through links) from being a folder: FOLDER_MISSING, FOLDER_NOT_A_FOLDER,
// FOLDER_UNREADABLE when the way to it is closed, or the system's reason; nothing for a folder.
[[nodiscard]] std::optional<std::string> folder_problem(const std::string& path);

// `reason` with the system's text for `error_number` after it in brackets.
[[nodiscard]] std::string with_system_reason(std::string_view reason, int error_number);

}  // namespace vorntext::runtime
