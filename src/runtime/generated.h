#pragma once
// Constant data that the build step generates into build/generated/app_data.cpp.

#include <string_view>

#include "runtime/assets.h"

namespace vorntext::generated {

extern const runtime::EmbeddedAssets embedded_assets;
extern const runtime::RgbaImage window_icon;         // 32 x 32, 4,096 bytes
extern const std::string_view configuration_json;    // config/vorntext.json
extern const std::string_view capability_main_json;  // config/capabilities/main.json

}  // namespace vorntext::generated
