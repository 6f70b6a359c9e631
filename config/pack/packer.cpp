#include "packer.h"

#include <brotli/encode.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <span>
#include <string_view>

#include "chd_builder.h"
#include "csp_digests.h"
#include "runtime/gobject.h"

namespace vorntext::pack {

namespace {

namespace fs = std::filesystem;
using runtime::make_error;
using runtime::Result;
using PixbufPtr = runtime::GObjectPtr<GdkPixbuf>;

// Fixed seeds: the search starts from them, so the output depends on the inputs only.
constexpr std::uint64_t kAssetSeed = 0x766f726e74657874ULL;
constexpr std::uint64_t kPageDigestSeed = 0x6469676573747321ULL;
constexpr std::uint32_t kIconSize = 32;

Result<std::vector<std::uint8_t>> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return make_error("cannot open " + path.string());
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return make_error("cannot read " + path.string());
    return bytes;
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool is_script(std::string_view key) { return ends_with(key, ".js") || ends_with(key, ".mjs"); }
bool is_html(std::string_view key) { return ends_with(key, ".html") || ends_with(key, ".htm"); }

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// A C++ string literal for arbitrary bytes, split over lines. Octal escapes are always three
// digits, so a following digit can never join them; "?" is escaped so no trigraph can appear.
void append_literal(std::string& out, std::span<const std::uint8_t> bytes, std::string_view indent) {
    constexpr std::size_t kBytesPerLine = 80;
    if (bytes.empty()) {
        out += indent;
        out += "\"\"";
        return;
    }
    for (std::size_t line = 0; line < bytes.size(); line += kBytesPerLine) {
        if (line != 0) out += '\n';
        out += indent;
        out += '"';
        const std::size_t end = std::min(bytes.size(), line + kBytesPerLine);
        for (std::size_t i = line; i < end; ++i) {
            const std::uint8_t byte = bytes[i];
            if (byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\' && byte != '?') {
                out += static_cast<char>(byte);
            } else if (byte == '"' || byte == '\\') {
                out += '\\';
                out += static_cast<char>(byte);
            } else if (byte == '\n') {
                out += "\\n";
            } else {
                out += '\\';
                out += static_cast<char>('0' + ((byte >> 6) & 7));
                out += static_cast<char>('0' + ((byte >> 3) & 7));
                out += static_cast<char>('0' + (byte & 7));
            }
        }
        out += '"';
    }
}

void append_literal(std::string& out, std::string_view text, std::string_view indent) {
    append_literal(
        out, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
        indent);
}

// `std::string_view{"...", N}`: the length is explicit, so any byte may appear in a key.
std::string view_literal(std::string_view text) {
    std::string out = "std::string_view{";
    append_literal(out, text, "");
    out += ", " + std::to_string(text.size()) + "}";
    return out;
}

std::string byte_array(const std::string& name, std::span<const std::uint8_t> bytes) {
    // One extra element for the literal's terminating zero; the span leaves it out.
    std::string out = "constexpr std::uint8_t " + name + "[" + std::to_string(bytes.size() + 1) + "] =\n";
    append_literal(out, bytes, "    ");
    out += ";\n";
    return out;
}

std::string displacement_array(const std::string& name, const ChdLayout& layout) {
    if (layout.displacements.empty()) return {};
    std::string out = "constexpr runtime::DisplacementPair " + name + "[] = {\n";
    for (const runtime::DisplacementPair& pair : layout.displacements) {
        out += "    {" + std::to_string(pair.d0) + "u, " + std::to_string(pair.d1) + "u},\n";
    }
    out += "};\n";
    return out;
}

std::string table_value(const ChdLayout& layout, const std::string& displacements, const std::string& slots) {
    // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) on a chain of "+" here.
    std::string out = "{";
    out += std::to_string(layout.seed);
    out += "ull, ";
    if (layout.slot_keys.empty()) {
        out += "{}, {}}";
    } else {
        out += displacements;
        out += ", ";
        out += slots;
        out += "}";
    }
    return out;
}

}  // namespace

Result<std::vector<std::uint8_t>> compress_brotli(const std::vector<std::uint8_t>& raw, int quality) {
    std::vector<std::uint8_t> stored(BrotliEncoderMaxCompressedSize(raw.size()) + 16);
    std::size_t stored_size = stored.size();
    if (BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(), raw.data(),
                              &stored_size, stored.data()) == BROTLI_FALSE) {
        return make_error("Brotli compression failed");
    }
    stored.resize(stored_size);
    return stored;
}

Result<std::vector<PackedFile>> read_page_files(const fs::path& dist, int quality) {
    std::error_code error;
    if (!fs::is_directory(dist, error))
        return make_error("the page folder " + dist.string() + " does not exist");
    std::vector<PackedFile> files;
    fs::recursive_directory_iterator walk(dist, fs::directory_options::follow_directory_symlink, error);
    if (error) return make_error("cannot list " + dist.string() + ": " + error.message());
    for (const fs::directory_entry& entry : walk) {
        if (!entry.is_regular_file()) continue;
        std::string key = "/" + entry.path().lexically_relative(dist).generic_string();
        auto raw = read_file(entry.path());
        if (!raw) return make_error(raw.error());
        files.push_back(PackedFile{.key = std::move(key), .raw = std::move(raw).value(), .stored = {}});
    }
    std::sort(files.begin(), files.end(),
              [](const PackedFile& a, const PackedFile& b) { return a.key < b.key; });
    for (PackedFile& file : files) {
        auto stored = compress_brotli(file.raw, quality);
        if (!stored) return make_error(file.key + ": " + stored.error());
        file.stored = std::move(stored).value();
    }
    return files;
}

Result<std::vector<std::uint8_t>> decode_icon_rgba(const fs::path& png, std::uint32_t width,
                                                   std::uint32_t height) {
    runtime::GErrorPtr error;
    auto pixbuf = PixbufPtr::adopt(gdk_pixbuf_new_from_file(png.c_str(), error.out()));
    if (!pixbuf)
        return make_error("cannot read the icon " + png.string() + ": " + (error ? error.message() : "?"));
    if (gdk_pixbuf_get_width(pixbuf.get()) != static_cast<int>(width) ||
        gdk_pixbuf_get_height(pixbuf.get()) != static_cast<int>(height)) {
        return make_error("the icon " + png.string() + " is not " + std::to_string(width) + " x " +
                          std::to_string(height));
    }
    if (gdk_pixbuf_get_colorspace(pixbuf.get()) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8) {
        return make_error("the icon " + png.string() + " is not 8-bit RGB");
    }
    if (!gdk_pixbuf_get_has_alpha(pixbuf.get())) {
        pixbuf = PixbufPtr::adopt(gdk_pixbuf_add_alpha(pixbuf.get(), FALSE, 0, 0, 0));
        if (!pixbuf) return make_error("cannot add an alpha channel to the icon");
    }
    const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf.get()));
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
    const std::size_t row_bytes = std::size_t{width} * 4;
    std::vector<std::uint8_t> rgba;
    rgba.reserve(row_bytes * height);
    for (std::size_t row = 0; row < height; ++row) {
        const guint8* start = pixels + row * stride;
        rgba.insert(rgba.end(), start, start + row_bytes);
    }
    return rgba;
}

Result<std::string> generate_app_data(const PackInputs& inputs) {
    auto files = read_page_files(inputs.dist, inputs.quality);
    if (!files) return make_error(files.error());
    auto icon = decode_icon_rgba(inputs.icon, kIconSize, kIconSize);
    if (!icon) return make_error(icon.error());
    auto config = read_file(inputs.config);
    if (!config) return make_error(config.error());
    auto capability = read_file(inputs.capability);
    if (!capability) return make_error(capability.error());

    std::vector<std::string_view> keys;
    std::vector<std::string> global_sources;
    std::vector<std::pair<std::string_view, std::vector<std::string>>> pages;  // only pages with sources
    for (const PackedFile& file : *files) {
        keys.emplace_back(file.key);
        if (is_script(file.key)) global_sources.push_back(csp_sha256_source(file.raw));
        if (is_html(file.key)) {
            std::vector<std::string> own = inline_sources(as_text(file.raw));
            if (!own.empty()) pages.emplace_back(file.key, std::move(own));
        }
    }
    auto asset_layout = build_chd(keys, kAssetSeed);
    if (!asset_layout) return make_error("asset index: " + asset_layout.error());
    std::vector<std::string_view> page_keys;
    page_keys.reserve(pages.size());
    for (const auto& page : pages) page_keys.push_back(page.first);
    auto page_layout = build_chd(page_keys, kPageDigestSeed);
    if (!page_layout) return make_error("page digest index: " + page_layout.error());

    std::string out;
    out += "// Generated by vorntext_pack from the built page, the window icon and the configuration.\n";
    out += "// Do not edit: the build writes it again whenever one of them changes.\n\n";
    out += "#include <cstdint>\n#include <span>\n#include <string_view>\n\n";
    out += "#include \"runtime/generated.h\"\n\nnamespace vorntext::generated {\n\nnamespace {\n\n";

    // Asset bytes in slot order, so the table below reads in the same order.
    for (std::size_t slot = 0; slot < asset_layout->slot_keys.size(); ++slot) {
        const PackedFile& file = (*files)[asset_layout->slot_keys[slot]];
        out += "// " + std::to_string(slot) + ": " + std::to_string(file.raw.size()) + " bytes, stored " +
               std::to_string(file.stored.size()) + "\n";
        out += byte_array("asset_" + std::to_string(slot), file.stored);
        out += "\n";
    }
    if (!asset_layout->slot_keys.empty()) {
        out += "constexpr runtime::AssetEntry asset_slots[] = {\n";
        for (std::size_t slot = 0; slot < asset_layout->slot_keys.size(); ++slot) {
            const PackedFile& file = (*files)[asset_layout->slot_keys[slot]];
            out += "    {" + view_literal(file.key) + ", std::span<const std::uint8_t>(asset_" +
                   std::to_string(slot) + ", " + std::to_string(file.stored.size()) + ")},\n";
        }
        out += "};\n";
    }
    out += displacement_array("asset_displacements", *asset_layout);

    if (!global_sources.empty()) {
        out += "\nconstexpr std::string_view global_digest_list[] = {\n";
        for (const std::string& source : global_sources) out += "    " + view_literal(source) + ",\n";
        out += "};\n";
    }

    if (!page_layout->slot_keys.empty()) {
        out += "\n";
        for (std::size_t slot = 0; slot < page_layout->slot_keys.size(); ++slot) {
            out += "constexpr std::string_view page_sources_" + std::to_string(slot) + "[] = {\n";
            for (const std::string& source : pages[page_layout->slot_keys[slot]].second) {
                out += "    " + view_literal(source) + ",\n";
            }
            out += "};\n";
        }
        out += "constexpr runtime::PageDigests page_digest_slots[] = {\n";
        for (std::size_t slot = 0; slot < page_layout->slot_keys.size(); ++slot) {
            out += "    {" + view_literal(pages[page_layout->slot_keys[slot]].first) + ", page_sources_" +
                   std::to_string(slot) + "},\n";
        }
        out += "};\n";
    }
    out += displacement_array("page_digest_displacements", *page_layout);

    out += "\n// The window icon: " + std::to_string(kIconSize) + " x " + std::to_string(kIconSize) +
           " RGBA, rows from the top.\n";
    out += byte_array("window_icon_rgba", *icon);
    out += "\n}  // namespace\n\n";

    out += "const runtime::EmbeddedAssets embedded_assets{\n";
    out += "    " + table_value(*asset_layout, "asset_displacements", "asset_slots") + ",\n";
    out += global_sources.empty() ? std::string("    {},\n") : std::string("    global_digest_list,\n");
    out += "    " + table_value(*page_layout, "page_digest_displacements", "page_digest_slots") + ",\n";
    out += "};\n\n";
    out += "const runtime::RgbaImage window_icon{std::span<const std::uint8_t>(window_icon_rgba, " +
           std::to_string(icon->size()) + "), " + std::to_string(kIconSize) + ", " +
           std::to_string(kIconSize) + "};\n\n";
    out += "const std::string_view configuration_json{\n";
    append_literal(out, as_text(*config), "    ");
    out += ",\n    " + std::to_string(config->size()) + "};\n\n";
    out += "const std::string_view capability_main_json{\n";
    append_literal(out, as_text(*capability), "    ");
    out += ",\n    " + std::to_string(capability->size()) + "};\n\n";
    out += "}  // namespace vorntext::generated\n";
    return out;
}

}  // namespace vorntext::pack
