/*
 * Checks how a requested path becomes an asset key, which content type a file is served with,
 * which URLs count as the program's own, and how a key becomes a URL. Path resolution runs against
 * a small in-memory provider, so the outcome depends only on which keys that table holds. The
 * other checks call functions on plain values and need no provider. The larger tests are tables of
 * input and expected result, with the input added to the failure message.
 */
#include "runtime/asset_scheme.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using vorntext::runtime::AssetProvider;

// Only lookup does any work here; the remaining overrides satisfy the interface with empty
// answers.
class MapAssets : public AssetProvider {
public:
    explicit MapAssets(std::map<std::string, std::string, std::less<>> files) : files_(std::move(files)) {}
    void setup() override {}
    // Matches the key exactly, case included, and hands out a copy of the bytes. Any fallback
    // therefore has to come from the code under test.
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> lookup(std::string_view key) const override {
        auto found = files_.find(key);
        if (found == files_.end()) return std::nullopt;
        return std::vector<std::uint8_t>(found->second.begin(), found->second.end());
    }
    [[nodiscard]] std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> listing()
        const override {
        return {};
    }
    [[nodiscard]] std::vector<std::string_view> digests_for_page(std::string_view /*key*/) const override {
        return {};
    }

private:
    // The transparent comparator lets find take a string_view without building a string.
    std::map<std::string, std::string, std::less<>> files_;
};

// Returns a view only, so the text must outlive it.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(AssetScheme, ResolvesThePathThenTheFallbacksInOrder) {
    const MapAssets assets({{"/index.html", "root"},
                            {"/about.html", "about"},
                            {"/docs/index.html", "docs"},
                            {"/docs.html", "docs page"},
                            {"/app.js", "script"}});
    struct Case {
        std::string_view path;
        std::string_view key;
    };
    // The exact path is tried first, then ".html", then "/index.html" below it, and last the root
    // page. "/docs" could match both "/docs.html" and "/docs/index.html", and the first wins.
    // "/APP.JS" ends at the root page because keys are case-sensitive.
    for (const Case& c :
         {Case{"/app.js", "/app.js"}, Case{"/about", "/about.html"}, Case{"/docs", "/docs.html"},
          Case{"/docs/", "/docs/index.html"}, Case{"/missing/page", "/index.html"}, Case{"/", "/index.html"},
          Case{"", "/index.html"}, Case{"/APP.JS", "/index.html"}}) {
        auto served = vorntext::runtime::resolve_asset(assets, c.path);
        ASSERT_TRUE(served.has_value()) << c.path;
        EXPECT_EQ(served->key, c.key) << c.path;
    }
}

// Without "/index.html" in the table the chain runs out, and the result must be empty rather than
// some other file.
TEST(AssetScheme, NothingWhenEvenTheLastFallbackIsMissing) {
    const MapAssets assets({{"/app.js", "script"}, {"/b.js", "b"}});
    EXPECT_FALSE(vorntext::runtime::resolve_asset(assets, "/other.js").has_value());
}

TEST(AssetScheme, ContentTypeComesFromTheBytesBeforeTheExtension) {
    struct Case {
        std::string_view key;
        std::string_view bytes;
        std::string_view type;
    };
    // The JPEG named .png shows that a known signature beats the name, while the empty .png falls
    // back to its extension. Extensions ignore case, and a dot in a folder name, as in
    // "/dir.d/file", is not one. Literals containing zero bytes carry an explicit length so that
    // they are not cut short.
    for (const Case& c : {
             Case{"/assets/onboarding_1.png", std::string_view("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10),
                  "image/jpeg"},
             Case{"/favicon.png", std::string_view("\x89PNG\r\n\x1A\n\0\0", 10), "image/png"},
             Case{"/pic.bin", "GIF89a....", "image/gif"},
             Case{"/pic", std::string_view("RIFF\x10\0\0\0WEBPVP8 ", 16), "image/webp"},
             Case{"/index.html", "<!doctype html>", "text/html"},
             Case{"/assets/index-abc.js", "export {}", "text/javascript"},
             Case{"/assets/index-abc.css", "body{}", "text/css"},
             Case{"/data.JSON", "{}", "application/json"},
             Case{"/icon.svg", "<svg/>", "image/svg+xml"},
             Case{"/font.woff2", "wOF2....", "font/woff2"},
             Case{"/no-extension", "text", "application/octet-stream"},
             Case{"/dir.d/file", "text", "application/octet-stream"},
             Case{"/empty.png", "", "image/png"},
         }) {
        EXPECT_EQ(vorntext::runtime::content_type_for(c.key, bytes_of(c.bytes)), c.type) << c.key;
    }
}

// Scheme and host compare without regard to case, but a port or user name makes the URL foreign.
// Of the about: pages listed, only blank and srcdoc are accepted.
TEST(AssetScheme, OwnOriginIsTheSchemeOnLocalhostOnly) {
    struct Case {
        std::string_view url;
        bool own;
    };
    for (const Case& c :
         {Case{"vorntext://localhost/index.html", true}, Case{"vorntext://localhost/", true},
          Case{"VORNTEXT://LOCALHOST/a?b#c", true}, Case{"about:blank", true}, Case{"about:srcdoc", true},
          Case{"vorntext://other/index.html", false}, Case{"vorntext://localhost:8080/", false},
          Case{"vorntext://user@localhost/", false}, Case{"https://localhost/", false},
          Case{"file:///etc/passwd", false}, Case{"data:text/html,hi", false}, Case{"about:config", false},
          Case{"", false}, Case{"javascript:alert(1)", false}}) {
        EXPECT_EQ(vorntext::runtime::is_own_origin(c.url), c.own) << c.url;
    }
}

// A key with or without its leading slash gives the same URL, with a single slash after the host.
TEST(AssetScheme, AssetUrlPutsTheKeyUnderTheOrigin) {
    EXPECT_EQ(vorntext::runtime::asset_url("index.html"), "vorntext://localhost/index.html");
    EXPECT_EQ(vorntext::runtime::asset_url("/index.html"), "vorntext://localhost/index.html");
}

}  // namespace
