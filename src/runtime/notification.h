#pragma once
// Desktop notifications ("notification"): is_permission_granted (always true on this desktop),
// request_permission ("granted") and notify {options: {title, body}}, shown through libnotify.
// A server that reads markup in bodies gets the body escaped, so every server shows it as typed.
// The page script replaces the page's Notification with one that goes through these commands.

#include <string>
#include <string_view>

#include "runtime/plugin.h"

namespace vorntext::runtime {

[[nodiscard]] Plugin make_notification_plugin();

// The body as the server must receive it to show exactly `text`: escaped for a server that reads
// markup in bodies, as it is for one that shows bodies as plain text.
[[nodiscard]] std::string notification_body(std::string_view text, bool server_reads_markup);

[[nodiscard]] std::string notification_page_script();

}  // namespace vorntext::runtime
