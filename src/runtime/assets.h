#pragma once
// The embedded asset table: the page's files, Brotli-compressed, behind a CHD perfect-hash index.
// The build step (config/pack) generates the constant data; this header is the runtime's view.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/chd.h"

namespace vorntext::runtime {

struct AssetEntry {
    std::string_view key;                  // "/index.html": leading "/", "/" separators, case kept
    std::span<const std::uint8_t> stored;  // one Brotli stream
};

// A CHD index over a list of keyed values, in slot order.
template <typename Value>
struct ChdTable {
    std::uint64_t seed = 0;
    std::span<const DisplacementPair> displacements;
    std::span<const Value> slots;
};

struct PageDigests {
    std::string_view page;                      // HTML key
    std::span<const std::string_view> sources;  // "'sha256-...'" of its inline scripts/styles
};

// What the build step generates.
struct EmbeddedAssets {
    ChdTable<AssetEntry> entries;
    std::span<const std::string_view> global_digests;
    ChdTable<PageDigests> page_digests;
};

struct RgbaImage {
    std::span<const std::uint8_t> rgba;  // rows from the top, 8-bit RGBA
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The asset-provider interface, its operations in this order.
class AssetProvider {
public:
    virtual ~AssetProvider() = default;
    virtual void setup() = 0;
    [[nodiscard]] virtual std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const = 0;
    [[nodiscard]] virtual std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> listing()
        const = 0;
    [[nodiscard]] virtual std::vector<std::string_view> digests_for_page(std::string_view html_key) const = 0;
};

// The provider over a generated table. The table is constant data of the program: the provider
// keeps its own copy of the (small) index record and never copies the stored bytes.
std::unique_ptr<AssetProvider> make_embedded_asset_provider(EmbeddedAssets assets);

// Decompresses one whole Brotli stream into a fresh buffer that starts with the stored length as
// its capacity. Nothing when the stream is damaged, truncated or followed by stray bytes.
std::optional<std::vector<std::uint8_t>> decompress_brotli(std::span<const std::uint8_t> stored);

}  // namespace vorntext::runtime
