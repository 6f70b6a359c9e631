#pragma once
// Desktop notifications ("notification"): is_permission_granted (always true on this desktop),
// request_permission ("granted") and notify {options: {title, body}}, shown through the desktop's
// notification server (org.freedesktop.Notifications) without ever waiting on it in the loop.
// A server that reads markup in bodies gets the body escaped, so every server shows it as typed.
// The page script replaces the page's Notification with one that goes through these commands.
//
// What reaches the server is bounded: a title longer than TITLE_LIMIT or a body longer than
// BODY_LIMIT characters is cut and ends in "…" (a message over the bus's size limit would cost
// the program its bus connection), and notifications are paced: NOTIFICATION_BURST at once, then
// one per NOTIFICATION_INTERVAL. One that comes too soon waits for its turn; a newer one that
// comes while it waits takes its place, so a flood shows its first few and its latest.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "runtime/pace.h"
#include "runtime/plugin.h"

namespace vorntext::runtime {

inline constexpr std::size_t TITLE_LIMIT = 250;
inline constexpr std::size_t BODY_LIMIT = 2000;
inline constexpr int NOTIFICATION_BURST = 5;
inline constexpr std::chrono::milliseconds NOTIFICATION_INTERVAL{1000};

// The answer of a notification that a newer one replaced before its turn came.
inline constexpr std::string_view REPLACED_NOTIFICATION_TEXT =
    "The notification was not shown: a newer one took its place";

[[nodiscard]] Plugin make_notification_plugin();

// The body as the server must receive it to show exactly `text`: escaped for a server that reads
// markup in bodies, as it is for one that shows bodies as plain text.
[[nodiscard]] std::string notification_body(std::string_view text, bool server_reads_markup);

// `text` (UTF-8) with at most `limit` characters: a longer one keeps its first limit - 1 and ends
// in "…". A NUL, which the bus cannot carry, shows as U+FFFD.
[[nodiscard]] std::string shorten_notification_text(std::string_view text, std::size_t limit);

// When notifications may be shown: NOTIFICATION_BURST at once, then one per NOTIFICATION_INTERVAL.
using NotificationPace = Pace;

[[nodiscard]] std::string notification_page_script();

}  // namespace vorntext::runtime
