#pragma once
// The program's own URI scheme: the page is served from the embedded asset table at
// vorntext://localhost/<key>, which is also the only origin the window ever shows.

#include <webkit2/webkit2.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/assets.h"

namespace vorntext::runtime {

inline constexpr std::string_view kAssetScheme = "vorntext";
inline constexpr std::string_view kAssetHost = "localhost";
inline constexpr std::string_view kAssetOrigin = "vorntext://localhost";

struct ServedAsset {
    std::string key;  // the table key that answered
    std::vector<std::uint8_t> bytes;
};

// The asset for a request path: the path itself, then with ".html", then "<path>/index.html",
// last "/index.html". Nothing when none of them is in the table.
[[nodiscard]] std::optional<ServedAsset> resolve_asset(const AssetProvider& assets, std::string_view path);

// From the bytes when they carry a signature we know, otherwise from the key's extension.
[[nodiscard]] std::string content_type_for(std::string_view key, std::span<const std::uint8_t> bytes);

// The URL of a table key under the scheme, e.g. "index.html" -> "vorntext://localhost/index.html".
[[nodiscard]] std::string asset_url(std::string_view key);

// True for URLs of the program's own origin (and about:blank / about:srcdoc, which inherit it).
[[nodiscard]] bool is_own_origin(std::string_view url);

// Answers every request of `context` for the scheme from `assets`, which must outlive the context.
void register_asset_scheme(WebKitWebContext* context, const AssetProvider& assets);

}  // namespace vorntext::runtime
