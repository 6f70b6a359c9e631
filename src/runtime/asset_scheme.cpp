/*
 * Serves the page's requests from the asset provider. A request's path is unescaped, tried against
 * the table under several keys, given a content type and handed to WebKit as an in-memory stream
 * with its own status and headers. The provider travels through WebKit as a bare pointer, so it
 * has to stay at its address while requests can arrive. The same scheme and host constants build
 * asset URLs and decide whether a URL belongs to the program.
 */
#include "runtime/asset_scheme.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>

#include "runtime/gobject.h"

namespace vorntext::runtime {
namespace {

// The length test comes first, so short or empty input is a plain mismatch and memcmp never reads
// past the end.
bool starts_with_bytes(std::span<const std::uint8_t> bytes, std::string_view signature, std::size_t at = 0) {
    if (bytes.size() < at + signature.size()) return false;
    return std::memcmp(bytes.data() + at, signature.data(), signature.size()) == 0;
}

std::string_view sniffed_type(std::span<const std::uint8_t> bytes) {
    struct Signature {
        std::string_view magic;
        std::size_t at;
        std::string_view type;
    };
    // Signatures that contain zero bytes carry an explicit length, because a string_view made from
    // a plain literal would stop at the first zero.
    static constexpr std::array<Signature, 10> kSignatures{{
        {std::string_view("\xFF\xD8\xFF", 3), 0, "image/jpeg"},
        {std::string_view("\x89PNG\r\n\x1A\n", 8), 0, "image/png"},
        {"GIF87a", 0, "image/gif"},
        {"GIF89a", 0, "image/gif"},
        {"WEBP", 8, "image/webp"},
        {std::string_view("\x00\x00\x01\x00", 4), 0, "image/x-icon"},
        {"wOF2", 0, "font/woff2"},
        {"wOFF", 0, "font/woff"},
        {"%PDF-", 0, "application/pdf"},
        {std::string_view("\x00"
                          "asm",
                          4),
         0, "application/wasm"},
    }};
    for (const auto& signature : kSignatures) {
        // The offset 8 marks the WEBP row: its tag sits after "RIFF" and a four-byte size, so both
        // parts must match. Without this test, any data with "WEBP" at byte 8 would pass as an
        // image.
        if (signature.at == 8 && !starts_with_bytes(bytes, "RIFF")) continue;
        if (starts_with_bytes(bytes, signature.magic, signature.at)) return signature.type;
    }
    return {};
}

std::string_view type_by_extension(std::string_view key) {
    const auto slash = key.rfind('/');
    const auto dot = key.rfind('.');
    // A dot in a folder name is no extension: "/v1.2/readme" has its last dot before its last
    // slash and gets the generic type. "/app.min.JS" goes on with "JS", which is lowered to "js"
    // before the lookup.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return "application/octet-stream";
    }
    std::string extension(key.substr(dot + 1));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(g_ascii_tolower(static_cast<gchar>(c))); });
    struct Known {
        std::string_view extension;
        std::string_view type;
    };
    static constexpr std::array<Known, 20> kKnown{{
        {"html", "text/html"},       {"htm", "text/html"},         {"js", "text/javascript"},
        {"mjs", "text/javascript"},  {"css", "text/css"},          {"json", "application/json"},
        {"map", "application/json"}, {"svg", "image/svg+xml"},     {"png", "image/png"},
        {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},       {"gif", "image/gif"},
        {"webp", "image/webp"},      {"ico", "image/x-icon"},      {"woff2", "font/woff2"},
        {"woff", "font/woff"},       {"ttf", "font/ttf"},          {"otf", "font/otf"},
        {"txt", "text/plain"},       {"wasm", "application/wasm"},
    }};
    for (const auto& known : kKnown) {
        if (known.extension == extension) return known.type;
    }
    return "application/octet-stream";
}

// Turns the raw request path into table key form, so "/a%20b.js" becomes "/a b.js". A missing or
// empty path means the root, while an empty result is kept for malformed escapes, which the caller
// answers with 404.
std::string decoded_path(const char* raw) {
    if (raw == nullptr || *raw == '\0') return "/";
    GCharPtr decoded(g_uri_unescape_string(raw, nullptr));
    if (!decoded) return {};  // malformed escapes: matches nothing
    return decoded.get();
}

void finish(WebKitURISchemeRequest* request, guint status, std::string_view content_type,
            std::vector<std::uint8_t> body) {
    // Read before the body is moved from, since the vector would report zero afterwards.
    const auto size = static_cast<gint64>(body.size());
    // The decompressed buffer goes to the stream as it is; GLib frees it with the response.
    auto owned = std::make_unique<std::vector<std::uint8_t>>(std::move(body));
    // Pointer and length are taken before release(), because the order in which call arguments are
    // evaluated is not fixed. The vector object lives on the heap, so its buffer stays put until
    // the free function deletes the vector.
    auto* data = owned->data();
    const auto length = owned->size();
    GBytesPtr bytes(g_bytes_new_with_free_func(
        data, length,
        [](gpointer buffer) {
            std::unique_ptr<std::vector<std::uint8_t>>(static_cast<std::vector<std::uint8_t>*>(buffer));
        },
        owned.release()));
    auto stream = GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response =
        GObjectPtr<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
    webkit_uri_scheme_response_set_status(response.get(), status, soup_status_get_phrase(status));
    const std::string type(content_type);
    webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
    // set_http_headers replaces every header, Content-Type included, so it goes in here too.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // The type set on the response and the one in these headers come from the same string, so the
    // two agree.
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    soup_message_headers_append(headers, "Content-Length", std::to_string(size).c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// WebKit calls this for each request of the scheme, and every path through it finishes the request
// exactly once. A path that is merely unknown normally still gets a 200 with the "/index.html"
// fallback; 404 is left for malformed escapes and for a table where no candidate can be read.
void answer(WebKitURISchemeRequest* request, gpointer user_data) {
    const auto& assets = *static_cast<const AssetProvider*>(user_data);
    const std::string path = decoded_path(webkit_uri_scheme_request_get_path(request));
    auto asset = path.empty() ? std::nullopt : resolve_asset(assets, path);
    if (!asset) {
        finish(request, SOUP_STATUS_NOT_FOUND, "text/plain", {});
        return;
    }
    // The type is worked out while the asset still holds its bytes; the next call moves them away.
    const std::string type = content_type_for(asset->key, asset->bytes);
    finish(request, SOUP_STATUS_OK, type, std::move(asset->bytes));
}

}  // namespace

std::optional<ServedAsset> resolve_asset(const AssetProvider& assets, std::string_view path) {
    std::string base(path);
    // Table keys start with "/", so "app.js" and "/app.js" find the same entry and an empty path
    // becomes "/".
    if (base.empty() || base.front() != '/') base.insert(base.begin(), '/');
    std::string directory = base;
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    // With the root reduced to nothing, the third candidate is "/index.html" rather than
    // "//index.html". For "/docs/" the candidates are "/docs/", "/docs/.html", "/docs/index.html"
    // and "/index.html".
    if (directory == "/") directory.clear();
    const std::array<std::string, 4> candidates{base, base + ".html", directory + "/index.html",
                                                "/index.html"};
    for (const auto& key : candidates) {
        // The first hit wins. An entry whose data does not decompress also comes back as nothing,
        // so the search moves on to the next candidate.
        if (auto bytes = assets.lookup(key)) return ServedAsset{key, std::move(*bytes)};
    }
    return std::nullopt;
}

// The bytes outrank the name: JPEG data stored under a ".png" key is sent as image/jpeg. Text
// formats have no signature in the list and so rely on their extension.
std::string content_type_for(std::string_view key, std::span<const std::uint8_t> bytes) {
    const auto sniffed = sniffed_type(bytes);
    return std::string(sniffed.empty() ? type_by_extension(key) : sniffed);
}

std::string asset_url(std::string_view key) {
    std::string url(kAssetOrigin);
    if (key.empty() || key.front() != '/') url += '/';
    url += key;
    return url;
}

bool is_own_origin(std::string_view url) {
    if (url == "about:blank" || url == "about:srcdoc") return true;
    const std::string text(url);
    GUriPtr uri(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr));
    if (!uri) return false;
    const char* scheme = g_uri_get_scheme(uri.get());
    const char* host = g_uri_get_host(uri.get());
    return scheme != nullptr && host != nullptr && g_ascii_strcasecmp(scheme, kAssetScheme.data()) == 0 &&
           g_ascii_strcasecmp(host, kAssetHost.data()) == 0 && g_uri_get_port(uri.get()) == -1 &&
           g_uri_get_userinfo(uri.get()) == nullptr;
}

void register_asset_scheme(WebKitWebContext* context, const AssetProvider& assets) {
    const std::string scheme(kAssetScheme);
    // A secure context like any https page, so the page gets the same web platform features.
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                          scheme.c_str());
    // The null destroy notifier leaves ownership of the provider with the caller. The cast only
    // fits the void pointer parameter; the handler turns it back to const.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer,
                                           const_cast<AssetProvider*>(&assets),  // NOLINT: read only
                                           nullptr);
}

}  // namespace vorntext::runtime
