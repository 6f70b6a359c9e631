#pragma once
// Everything the platform needs to run the program that is fixed when the program is built.
// Built once on the context thread at start-up; read-only afterwards.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/assets.h"
#include "runtime/configuration.h"
#include "runtime/permission_authority.h"
#include "runtime/result.h"

namespace vorntext::runtime {

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string package_name;
};

struct AppContext {
    Configuration configuration;
    PackageInfo package_info;
    std::optional<std::vector<std::uint8_t>> app_icon;  // used on macOS only: none
    std::optional<RgbaImage> default_window_icon;       // references the program's constant pixels
    std::optional<RgbaImage> tray_icon;                 // none: the tray uses the window icon
    PermissionAuthority permission_authority;           // judges every platform command of the page
    std::unique_ptr<AssetProvider> assets;
    std::optional<std::vector<std::string>> global_scripts;  // none: no global page interface
};

// Builds the context from the program's constants and the given asset table, which it keeps
// behind the asset provider. Fails only if a constant value does not read.
Result<AppContext> build_app_context(EmbeddedAssets assets);

}  // namespace vorntext::runtime
