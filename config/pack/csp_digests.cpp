/*
 * Finds inline scripts and styles in HTML text and turns their exact bytes into SHA-256 source
 * strings. `inline_sources` is a single forward scan, not a full parser: it jumps from one '<' to
 * the next, steps over comments, lets `read_open_tag` find where a start tag ends, and hashes what
 * lies before the closing tag. Names are matched without regard to ASCII case, while the content
 * is hashed untouched, since a changed space would change the digest.
 */
#include "csp_digests.h"

#include <glib.h>

#include <algorithm>
#include <array>

#include "runtime/gobject.h"

namespace vorntext::pack {

namespace {

using ChecksumPtr = runtime::GHandle<GChecksum, g_checksum_free>;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// `prefix` must be lower case already, as only `text` is folded. The `min` keeps the subtraction
// from wrapping when `at` is past the end: size 8 and `at` 10 leave 0 characters, so a longer
// prefix fails.
bool starts_with_nocase(std::string_view text, std::size_t at, std::string_view prefix) {
    if (text.size() - std::min(at, text.size()) < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (lower(text[at + i]) != prefix[i]) return false;
    }
    return true;
}

std::size_t find_nocase(std::string_view text, std::size_t from, std::string_view needle) {
    for (std::size_t at = from; at + needle.size() <= text.size(); ++at) {
        if (starts_with_nocase(text, at, needle)) return at;
    }
    return std::string_view::npos;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// `end` stays npos when the text runs out before the tag closes.
struct OpenTag {
    std::size_t end = std::string_view::npos;  // just after '>'
    bool has_src = false;
};

// Reads the attributes of a start tag from just after its name, honouring quoted values.
OpenTag read_open_tag(std::string_view html, std::size_t at) {
    OpenTag tag;
    while (at < html.size()) {
        const char c = html[at];
        if (c == '>') {
            tag.end = at + 1;
            return tag;
        }
        if (is_space(c) || c == '/') {
            ++at;
            continue;
        }
        const std::size_t name_start = at;
        while (at < html.size() && !is_space(html[at]) && html[at] != '=' && html[at] != '>' &&
               html[at] != '/') {
            ++at;
        }
        std::string name(html.substr(name_start, at - name_start));
        std::transform(name.begin(), name.end(), name.begin(), lower);
        // The whole name is compared, so "data-src" does not count; "src" counts even without a
        // value.
        if (name == "src") tag.has_src = true;
        while (at < html.size() && is_space(html[at])) ++at;
        // An attribute without a value: the outer loop goes on from the current character.
        if (at >= html.size() || html[at] != '=') continue;
        ++at;
        while (at < html.size() && is_space(html[at])) ++at;
        // A quoted value is skipped as a whole, so the '>' in data-x="a>b" does not end the tag.
        // An unquoted one runs to a space or '>', so the slashes in src=/a.js belong to it.
        if (at < html.size() && (html[at] == '"' || html[at] == '\'')) {
            const std::size_t close = html.find(html[at], at + 1);
            at = close == std::string_view::npos ? html.size() : close + 1;
        } else {
            while (at < html.size() && !is_space(html[at]) && html[at] != '>') ++at;
        }
    }
    return tag;
}

}  // namespace

std::string csp_sha256_source(std::span<const std::uint8_t> bytes) {
    const ChecksumPtr checksum(g_checksum_new(G_CHECKSUM_SHA256));
    g_checksum_update(checksum.get(), bytes.data(), static_cast<gssize>(bytes.size()));
    std::array<guint8, 32> digest{};
    // Goes in as the buffer's capacity and comes back as the number of bytes written, 32 for
    // SHA-256; their Base64 form has 44 characters.
    gsize digest_length = digest.size();
    g_checksum_get_digest(checksum.get(), digest.data(), &digest_length);
    const runtime::GCharPtr base64(g_base64_encode(digest.data(), digest_length));
    return std::string("'sha256-") + base64.get() + "'";
}

std::string csp_sha256_source(std::string_view text) {
    return csp_sha256_source(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::vector<std::string> inline_sources(std::string_view html) {
    std::vector<std::string> sources;
    std::size_t at = 0;
    while ((at = html.find('<', at)) != std::string_view::npos) {
        if (html.compare(at, 4, "<!--") == 0) {
            const std::size_t close = html.find("-->", at + 4);
            if (close == std::string_view::npos) break;
            at = close + 3;
            continue;
        }
        std::string_view element;
        if (starts_with_nocase(html, at + 1, "script")) {
            element = "script";
        } else if (starts_with_nocase(html, at + 1, "style")) {
            element = "style";
        }
        // The name must end here, or "<styles>" would pass for a style element. In
        // "<script>x</script>", `after_name` is 7, the tag ends at 8 and the closing tag starts at
        // 9, so one byte is hashed.
        const std::size_t after_name = at + 1 + element.size();
        if (element.empty() || after_name >= html.size() ||
            !(is_space(html[after_name]) || html[after_name] == '>' || html[after_name] == '/')) {
            ++at;
            continue;
        }
        const OpenTag tag = read_open_tag(html, after_name);
        if (tag.end == std::string_view::npos) break;
        const std::string closing = "</" + std::string(element);
        const std::size_t close = find_nocase(html, tag.end, closing);
        const std::size_t content_end = close == std::string_view::npos ? html.size() : close;
        if (!(element == "script" && tag.has_src)) {
            sources.push_back(csp_sha256_source(html.substr(tag.end, content_end - tag.end)));
        }
        // Resuming after the content keeps a "<style>" inside a script's text from being taken for
        // an element.
        at = content_end;
    }
    return sources;
}

}  // namespace vorntext::pack
