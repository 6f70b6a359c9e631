/*
 * Turns the built-in JSON text into typed settings and holds the two strict readers it relies on,
 * one for semantic versions and one for URLs. Failure travels two ways: JSON access throws and is
 * caught at the outer edge of parse_configuration, while the version and URL readers return an
 * error result, which is passed on with the key's name in front. Values are read one after
 * another, so the first problem met is the one reported. A half-filled configuration does not
 * reach the caller.
 */
#include "runtime/configuration.h"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

#include "runtime/gobject.h"

namespace vorntext::runtime {

namespace {

// Empty text does not count as a number, so callers need no check of their own before they look at
// the first digit.
bool is_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool is_identifier_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Dot-separated identifiers of [0-9A-Za-z-], none empty; numeric ones of a pre-release carry no
// leading zero.
bool valid_identifiers(std::string_view text, bool numeric_without_leading_zero) {
    // Refuses a separator with nothing behind it, as in "1.0.0-" or "1.0.0+".
    if (text.empty()) return false;
    std::size_t start = 0;
    for (;;) {
        // Without a further dot the search gives npos, which min() turns into the text's end. For
        // "a." the second round starts at 2, the text's size; that is still a valid start for
        // substr, and the empty part it yields is refused.
        const std::size_t end = std::min(text.find('.', start), text.size());
        const std::string_view part = text.substr(start, end - start);
        if (part.empty()) return false;
        for (const char c : part) {
            if (!is_identifier_char(c)) return false;
        }
        // "rc.01" is refused, while "rc.0" passes for its single digit and "rc.0a" because a part
        // with a letter is not numeric.
        if (numeric_without_leading_zero && is_digits(part) && part.size() > 1 && part[0] == '0')
            return false;
        if (end == text.size()) return true;
        start = end + 1;
    }
}

// Reads a whole decimal number: "0" passes, "01" does not. from_chars reports a value beyond 64
// bits, such as 18446744073709551616, as out of range instead of wrapping it, and leaves `out` as
// it was.
bool read_number(std::string_view text, std::uint64_t& out) {
    if (!is_digits(text) || (text.size() > 1 && text[0] == '0')) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc{} && end == text.data() + text.size();
}

// Value of an optional key with a default; a present value of the wrong type throws.
template <typename T>
T optional_value(const nlohmann::json& object, const char* key, T fallback) {
    // A null value counts as absent. In this library find() on something that is not an object
    // gives end(), so that case takes the fallback too.
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return fallback;
    return found->get<T>();
}

// Starts from a default-made WindowConfig and hands its current values back as fallbacks, so those
// defaults are kept in the struct alone. The field also fixes the type asked for: a width written
// as the integer 800 converts to double, but a number where a bool belongs throws.
WindowConfig read_window(const nlohmann::json& json) {
    WindowConfig window;
    window.label = json.at("label").get<std::string>();
    // The type is spelled out because a bare literal would make T a const char*. This default
    // differs from the struct's own, which is an empty text.
    window.url = optional_value<std::string>(json, "url", "index.html");
    window.title = optional_value<std::string>(json, "title", window.title);
    window.width = optional_value(json, "width", window.width);
    window.height = optional_value(json, "height", window.height);
    window.transparent = optional_value(json, "transparent", window.transparent);
    window.decorations = optional_value(json, "decorations", window.decorations);
    window.drag_drop_enabled = optional_value(json, "dragDropEnabled", window.drag_drop_enabled);
    window.create = optional_value(json, "create", window.create);
    window.visible = optional_value(json, "visible", window.visible);
    window.focus = optional_value(json, "focus", window.focus);
    window.resizable = optional_value(json, "resizable", window.resizable);
    window.minimizable = optional_value(json, "minimizable", window.minimizable);
    window.maximizable = optional_value(json, "maximizable", window.maximizable);
    window.closable = optional_value(json, "closable", window.closable);
    window.center = optional_value(json, "center", window.center);
    window.shadow = optional_value(json, "shadow", window.shadow);
    window.maximized = optional_value(json, "maximized", window.maximized);
    window.fullscreen = optional_value(json, "fullscreen", window.fullscreen);
    window.always_on_top = optional_value(json, "alwaysOnTop", window.always_on_top);
    window.skip_taskbar = optional_value(json, "skipTaskbar", window.skip_taskbar);
    window.incognito = optional_value(json, "incognito", window.incognito);
    return window;
}

}  // namespace

// Writes the parts in the order parse_semver takes them apart, so its result reads back as an
// equal value: 1, 2, 3, "rc.1" and "7" give "1.2.3-rc.1+7".
std::string SemVer::to_string() const {
    std::string text = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre_release.empty()) text += "-" + pre_release;
    if (!build.empty()) text += "+" + build;
    return text;
}

Result<SemVer> parse_semver(std::string_view text) {
    const auto fail = [&] { return make_error("\"" + std::string(text) + "\" is not a semantic version"); };
    SemVer version;
    std::string_view rest = text;
    // The build part has to come off first, because it may hold a dash itself: in "1.0.0+a-b" a
    // search for the dash would otherwise cut the build in two. A second "+" ends up inside the
    // build text and is refused as a character there.
    if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
        if (!valid_identifiers(rest.substr(plus + 1), false)) return fail();
        version.build = std::string(rest.substr(plus + 1));
        rest = rest.substr(0, plus);
    }
    // Splits at the first dash; later ones belong to the pre-release, so "1.0.0-x-y" gives "x-y".
    if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
        if (!valid_identifiers(rest.substr(dash + 1), true)) return fail();
        version.pre_release = std::string(rest.substr(dash + 1));
        rest = rest.substr(0, dash);
    }
    const std::size_t first = rest.find('.');
    const std::size_t second = first == std::string_view::npos ? first : rest.find('.', first + 1);
    if (second == std::string_view::npos) return fail();
    if (!read_number(rest.substr(0, first), version.major) ||
        !read_number(rest.substr(first + 1, second - first - 1), version.minor) ||
        !read_number(rest.substr(second + 1), version.patch)) {
        return fail();
    }
    return version;
}

Result<Url> parse_url(std::string_view text) {
    const auto fail = [&] { return make_error("\"" + std::string(text) + "\" is not a URL"); };
    // GLib wants a text that ends in a null character, which a string_view does not promise.
    const std::string owned(text);
    const GUriPtr uri(g_uri_parse(owned.c_str(), G_URI_FLAGS_NONE, nullptr));
    if (!uri) return fail();
    const char* host = g_uri_get_host(uri.get());
    // GLib also accepts addresses without a host, such as "mailto:someone"; here a host is
    // required.
    if (host == nullptr || *host == '\0') return fail();
    Url url;
    // The getters lend strings that belong to `uri`, so they are copied into the result before it
    // goes. GLib gives port -1 when none is named, the same value Url uses.
    url.text = owned;
    url.scheme = g_uri_get_scheme(uri.get());
    url.host = host;
    url.port = g_uri_get_port(uri.get());
    url.path = g_uri_get_path(uri.get());
    return url;
}

Result<Configuration> parse_configuration(std::string_view json_text) {
    // at() throws for a missing key, get() for a wrong type and parse() for malformed text, and
    // the one handler below catches these alike. Code added inside the block can therefore use
    // them without checks.
    try {
        const nlohmann::json json = nlohmann::json::parse(json_text);
        Configuration config;
        config.product_name = json.at("productName").get<std::string>();
        auto version = parse_semver(json.at("version").get<std::string>());
        if (!version) return make_error("configuration: version: " + version.error());
        config.version = std::move(version).value();
        config.identifier = json.at("identifier").get<std::string>();

        const nlohmann::json& build = json.at("build");
        // Read through at(), so the address must be present and valid even where nothing goes on
        // to use it.
        auto dev_url = parse_url(build.at("devUrl").get<std::string>());
        if (!dev_url) return make_error("configuration: build.devUrl: " + dev_url.error());
        config.dev_url = std::move(dev_url).value();
        config.frontend_dist = build.at("frontendDist").get<std::string>();

        const nlohmann::json& app = json.at("app");
        // The windows keep the order of the array.
        for (const nlohmann::json& window : app.at("windows")) config.windows.push_back(read_window(window));
        const nlohmann::json& security = app.at("security");
        // Absent and null both leave the policy unset; a value of another type than text is an
        // error.
        if (const auto csp = security.find("csp"); csp != security.end() && !csp->is_null()) {
            config.security.csp = csp->get<std::string>();
        }
        config.security.with_global_api = optional_value(security, "withGlobalApi", false);

        config.bundle.icons = json.at("bundle").at("icon").get<std::vector<std::string>>();
        return config;
    } catch (const nlohmann::json::exception& problem) {
        return make_error(std::string("configuration: ") + problem.what());
    }
}

}  // namespace vorntext::runtime
