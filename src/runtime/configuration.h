#pragma once
// The program's built-in configuration: identity, build settings, the window "main", security and
// the bundle's icons. Written down as config/vorntext.json, built into the program as text and
// read into this typed form when the application context is built.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/result.h"

namespace vorntext::runtime {

// A semantic version (major.minor.patch with optional pre-release and build metadata).
struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;  // without the "-"
    std::string build;        // without the "+"

    [[nodiscard]] std::string to_string() const;
    friend bool operator==(const SemVer&, const SemVer&) = default;
};
Result<SemVer> parse_semver(std::string_view text);

// An absolute URL read into its parts; `text` keeps the original spelling.
struct Url {
    std::string text;
    std::string scheme;
    std::string host;
    int port = -1;  // -1 when the URL names none
    std::string path;
};
Result<Url> parse_url(std::string_view text);

struct WindowConfig {
    std::string label;
    std::string url;  // a page of the embedded asset table
    std::string title;
    double width = 800;  // logical pixels, content area
    double height = 600;
    bool transparent = false;
    bool decorations = true;
    bool drag_drop_enabled = true;  // the platform's own file-drop handling
    bool create = true;
    bool visible = true;
    bool focus = true;
    bool resizable = true;
    bool minimizable = true;
    bool maximizable = true;
    bool closable = true;
    bool center = false;
    bool shadow = true;
    bool maximized = false;
    bool fullscreen = false;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool incognito = false;
};

struct SecurityConfig {
    std::optional<std::string> csp;  // none: no content-security policy is added to responses
    bool with_global_api = false;    // the platform's page interface as a global object
};

struct BundleConfig {
    std::vector<std::string> icons;  // in the bundle's order
};

struct Configuration {
    std::string product_name;
    SemVer version;
    std::string identifier;
    Url dev_url;                // development builds only
    std::string frontend_dist;  // relative to the configuration's folder
    std::vector<WindowConfig> windows;
    SecurityConfig security;
    BundleConfig bundle;
};

// Reads the configuration text. A value that does not read (a missing or mistyped key, a
// development address that is not a URL, a version that is not a semantic version) is an error.
Result<Configuration> parse_configuration(std::string_view json_text);

}  // namespace vorntext::runtime
