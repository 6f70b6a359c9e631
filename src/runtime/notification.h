#pragma once
// Desktop notifications ("notification"): is_permission_granted (always true on this desktop),
// request_permission ("granted") and notify {options: {title, body}}, shown through libnotify.
// Notification servers may read markup in the body, so the body is escaped to show as typed.
// The page script replaces the page's Notification with one that goes through these commands.

#include <string>
#include <string_view>

#include "runtime/plugin.h"

namespace vorntext::runtime {

[[nodiscard]] Plugin make_notification_plugin();

// The body as the server must receive it to show exactly `text`.
[[nodiscard]] std::string notification_body_markup(std::string_view text);

[[nodiscard]] std::string notification_page_script();

}  // namespace vorntext::runtime
