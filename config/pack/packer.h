#pragma once
// Packs the built page folder, the window icon and the configuration texts into the C++ source of
// the program's constant data (see src/runtime/generated.h for what that source defines).

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/result.h"

namespace vorntext::pack {

struct PackInputs {
    std::filesystem::path dist;        // the built page folder
    std::filesystem::path icon;        // the 32 x 32 window icon (PNG)
    std::filesystem::path config;      // the configuration text
    std::filesystem::path capability;  // the capability text of window "main"
    int quality = 11;                  // Brotli quality
};

struct PackedFile {
    std::string key;  // "/assets/index-XXXX.js"
    std::vector<std::uint8_t> raw;
    std::vector<std::uint8_t> stored;  // one Brotli stream
};

// Every regular file below `dist`, keyed by its path with a leading "/", sorted by key.
runtime::Result<std::vector<PackedFile>> read_page_files(const std::filesystem::path& dist, int quality);

runtime::Result<std::vector<std::uint8_t>> compress_brotli(const std::vector<std::uint8_t>& raw, int quality);

// RGBA rows from the top; fails unless the image is exactly width x height.
runtime::Result<std::vector<std::uint8_t>> decode_icon_rgba(const std::filesystem::path& png,
                                                            std::uint32_t width, std::uint32_t height);

// The whole generated source. The same inputs always give the same text.
runtime::Result<std::string> generate_app_data(const PackInputs& inputs);

}  // namespace vorntext::pack
