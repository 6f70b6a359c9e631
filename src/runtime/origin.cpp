/*
 * Reduces a page address to a lower-case origin that can be compared as plain text, or to "" when
 * the address does not parse or names no host.
 */
#include "runtime/origin.h"

#include <glib.h>

#include "runtime/gobject.h"

namespace vorntext::runtime {

std::string origin_of(std::string_view uri) {
    const std::string text(uri);
    const GUriPtr parsed(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr));
    if (!parsed) return "";
    const char* scheme = g_uri_get_scheme(parsed.get());
    const char* host = g_uri_get_host(parsed.get());
    if (scheme == nullptr || host == nullptr || *host == '\0') return "";
    std::string origin = std::string(scheme) + "://" + host;
    if (const int port = g_uri_get_port(parsed.get()); port >= 0) origin += ":" + std::to_string(port);
    for (auto& c : origin) c = g_ascii_tolower(c);
    return origin;
}

}  // namespace vorntext::runtime
