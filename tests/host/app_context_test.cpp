// The application context as start-up builds it, and the typed reading of its configuration.
#include "runtime/app_context.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "packer.h"
#include "runtime/generated.h"

namespace {

using vorntext::runtime::build_app_context;
using vorntext::runtime::parse_configuration;
using vorntext::runtime::parse_semver;
using vorntext::runtime::parse_url;
using vorntext::runtime::SemVer;

// The build passes the source folder in as a macro, so the tests find their files whatever
// directory they run from.
const std::filesystem::path kSource(VORNTEXT_SOURCE_DIR);

TEST(AppContext, BuildsFromTheProgramsConstants) {
    auto built = build_app_context(vorntext::generated::embedded_assets);
    // A failed build has to stop the test here, since the value is dereferenced next.
    ASSERT_TRUE(built.ok()) << built.error();
    const auto& ctx = *built;

    const auto& config = ctx.configuration;
    EXPECT_EQ(config.product_name, "VornText");
    // The parentheses keep the commas inside the braces from splitting the macro's arguments.
    EXPECT_EQ(config.version, (SemVer{0, 1, 0, "", ""}));
    EXPECT_EQ(config.identifier, "com.derodiv.vorntext");
    EXPECT_EQ(config.dev_url.scheme, "http");
    EXPECT_EQ(config.dev_url.host, "127.0.0.1");
    EXPECT_EQ(config.dev_url.port, 1420);
    EXPECT_EQ(config.frontend_dist, "../dist");
    // The policy must be absent, which is not the same as being present and empty.
    EXPECT_FALSE(config.security.csp.has_value());
    EXPECT_FALSE(config.security.with_global_api);
    EXPECT_EQ(config.bundle.icons,
              (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                                        "icons/icon.icns", "icons/icon.ico"}));

    EXPECT_EQ(ctx.package_info.name, "VornText");
    EXPECT_EQ(ctx.package_info.version.to_string(), "0.1.0");
    EXPECT_EQ(ctx.package_info.authors, "you");
    EXPECT_EQ(ctx.package_info.description, "VornText Desktop");
    EXPECT_EQ(ctx.package_info.package_name, "vorntext");

    EXPECT_FALSE(ctx.app_icon.has_value());
    EXPECT_FALSE(ctx.tray_icon.has_value());
    EXPECT_FALSE(ctx.global_scripts.has_value());
    // Asserted, not just expected, because the next line goes through the pointer.
    ASSERT_NE(ctx.assets, nullptr);
    EXPECT_TRUE(ctx.assets->lookup("/index.html").has_value());
}

TEST(AppContext, TheOneWindowIsMainAsConfigured) {
    auto built = build_app_context(vorntext::generated::embedded_assets);
    ASSERT_TRUE(built.ok()) << built.error();
    // The exact count guards the index below and also fails when a second window is configured.
    ASSERT_EQ(built->configuration.windows.size(), 1U);
    const auto& window = built->configuration.windows[0];
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.url, "index.html");
    EXPECT_EQ(window.title, "VornText");
    EXPECT_EQ(window.width, 800);
    EXPECT_EQ(window.height, 600);
    EXPECT_TRUE(window.transparent);
    EXPECT_FALSE(window.decorations);
    EXPECT_FALSE(window.drag_drop_enabled);
    // The platform's defaults that the rest of the program relies on.
    EXPECT_TRUE(window.create && window.visible && window.focus);
    EXPECT_TRUE(window.resizable && window.minimizable && window.maximizable && window.closable);
    EXPECT_TRUE(window.shadow);
    // One flag set to true fails the whole expression, and the message does not say which one it
    // was.
    EXPECT_FALSE(window.center || window.maximized || window.fullscreen || window.always_on_top ||
                 window.skip_taskbar || window.incognito);
}

// Checks the icon twice: the address shows that the context refers to the generated array, and the
// pixels show that the array matches the PNG in the source tree.
TEST(AppContext, DefaultWindowIconIsTheBuiltInImageReferencedNotCopied) {
    auto built = build_app_context(vorntext::generated::embedded_assets);
    ASSERT_TRUE(built.ok()) << built.error();
    ASSERT_TRUE(built->default_window_icon.has_value());
    const auto& icon = *built->default_window_icon;
    EXPECT_EQ(icon.width, 32U);
    EXPECT_EQ(icon.height, 32U);
    // Four bytes a pixel: 32 * 32 * 4 = 4096.
    EXPECT_EQ(icon.rgba.size(), 4096U);
    EXPECT_EQ(icon.rgba.data(), vorntext::generated::window_icon.rgba.data());
    const auto decoded = vorntext::pack::decode_icon_rgba(kSource / "icons/32x32.png", 32, 32);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    // The pixels are copied into a vector because std::span has no equality operator.
    EXPECT_EQ(std::vector<std::uint8_t>(icon.rgba.begin(), icon.rgba.end()), *decoded);
}

// The bundle's icon list names files that exist, each of the kind and size its name promises.
TEST(AppContext, EveryBundleIconExists) {
    auto built = build_app_context(vorntext::generated::embedded_assets);
    ASSERT_TRUE(built.ok()) << built.error();
    // The "@2x" file is named for 128 points at double density, so it must decode at 128 * 2 = 256
    // pixels.
    const std::map<std::string, std::uint32_t> png_sizes{
        {"icons/32x32.png", 32}, {"icons/128x128.png", 128}, {"icons/128x128@2x.png", 256}};
    // The ICO signature starts with a zero byte, so its length is given explicitly. Without the 4
    // the string would end at that first zero and be empty.
    const std::map<std::string, std::string> magic{{"icons/icon.icns", std::string("icns")},
                                                   {"icons/icon.ico", std::string("\0\0\1\0", 4)}};
    for (const std::string& icon : built->configuration.bundle.icons) {
        SCOPED_TRACE(icon);
        ASSERT_TRUE(std::filesystem::is_regular_file(kSource / icon));
        // PNG files are decoded in full at their expected size, while the other formats are only
        // checked by their first four bytes.
        if (png_sizes.contains(icon)) {
            const std::uint32_t size = png_sizes.at(icon);
            const auto decoded = vorntext::pack::decode_icon_rgba(kSource / icon, size, size);
            EXPECT_TRUE(decoded.ok()) << decoded.error();
        } else {
            // An icon that is in neither map fails here, so adding one to the bundle list means
            // adding it to a map above as well.
            ASSERT_TRUE(magic.contains(icon));
            std::ifstream in(kSource / icon, std::ios::binary);
            std::string head(4, '\0');
            in.read(head.data(), 4);
            EXPECT_EQ(head, magic.at(icon));
        }
    }
}

// Compares the compiled-in text with the file byte for byte, so an edit to the JSON that has not
// been built in shows up, even one of whitespace only.
TEST(AppContext, CarriesTheCapabilityTextOfTheWindow) {
    std::ifstream in(kSource / "config/capabilities/main.json", std::ios::binary);
    // Stream buffer iterators keep whitespace, which formatted reading would skip.
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(vorntext::generated::capability_main_json, text);
}

// The full form splits at the first "-" and at the "+": "12.0.3-alpha.1+build.007" gives 12, 0, 3,
// "alpha.1" and "build.007". The leading zeros of 007 are allowed in build metadata and must
// survive to_string.
TEST(SemVer, ReadsSemanticVersions) {
    const auto plain = parse_semver("0.1.0");
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(*plain, (SemVer{0, 1, 0, "", ""}));
    const auto full = parse_semver("12.0.3-alpha.1+build.007");
    ASSERT_TRUE(full.ok()) << full.error();
    EXPECT_EQ(*full, (SemVer{12, 0, 3, "alpha.1", "build.007"}));
    EXPECT_EQ(full->to_string(), "12.0.3-alpha.1+build.007");
}

// Besides missing or extra parts, these cover leading zeros in a core number and in a numeric
// pre-release part, empty identifiers, and characters outside the permitted set. The last has
// twenty digits and is too large for 64 bits, so it must be refused, not wrapped.
TEST(SemVer, RefusesWhatIsNotASemanticVersion) {
    for (const char* text :
         {"", "0.1", "1", "0.1.0.0", "v0.1.0", "01.1.0", "0.01.0", "0.1.x", "0.1.0-", "0.1.0+", "0.1.0-01",
          "0.1.0-a..b", "0.1.0-a_b", " 0.1.0", "-1.0.0", "99999999999999999999.0.0"}) {
        EXPECT_FALSE(parse_semver(text).ok()) << '"' << text << '"';
    }
}

TEST(Url, ReadsAbsoluteUrlsWithAHost) {
    const auto url = parse_url("http://127.0.0.1:1420");
    ASSERT_TRUE(url.ok()) << url.error();
    EXPECT_EQ(url->text, "http://127.0.0.1:1420");
    EXPECT_EQ(url->port, 1420);
    for (const char* text : {"", "127.0.0.1:1420", "localhost", "http://", "/index.html"}) {
        EXPECT_FALSE(parse_url(text).ok()) << '"' << text << '"';
    }
}

// Each change breaks one value of the real configuration; building it must then fail.
TEST(Configuration, AValueThatDoesNotReadIsAnError) {
    const nlohmann::json good = nlohmann::json::parse(vorntext::generated::configuration_json);
    // The unchanged configuration has to read first; otherwise each broken copy below could fail
    // for some unrelated reason.
    ASSERT_TRUE(parse_configuration(good.dump()).ok());
    const std::vector<std::pair<std::string, std::function<void(nlohmann::json&)>>> breaks{
        {"version not semantic", [](nlohmann::json& j) { j["version"] = "0.1"; }},
        {"dev server not a URL", [](nlohmann::json& j) { j["build"]["devUrl"] = "port 1420"; }},
        {"product name missing", [](nlohmann::json& j) { j.erase("productName"); }},
        {"width not a number", [](nlohmann::json& j) { j["app"]["windows"][0]["width"] = "wide"; }},
        {"window without label", [](nlohmann::json& j) { j["app"]["windows"][0].erase("label"); }},
        {"csp not text", [](nlohmann::json& j) { j["app"]["security"]["csp"] = 5; }},
    };
    for (const auto& [name, change] : breaks) {
        // A fresh copy for each change keeps the breaks from adding up, so a failure belongs to
        // the one named.
        nlohmann::json broken = good;
        change(broken);
        EXPECT_FALSE(parse_configuration(broken.dump()).ok()) << name;
    }
    // Text that is not JSON must come back as an error result too, not as an exception.
    EXPECT_FALSE(parse_configuration("{ not json").ok());
}

}  // namespace
