/*
 * Checks how a notification's text is escaped and shortened, and how often notifications may
 * appear. Times are passed in as arguments, so the pace test never sleeps.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/notification.h"

namespace vorntext::runtime {
namespace {

TEST(NotificationBody, ShowsAsTypedOnEveryServer) {
    const std::string typed = "Command recognized: <b>x</b> & \"y\" \xF0\x9F\x9A\x80. Processing natively!";
    // The flag tells whether the server reads markup. Without it the text stays as typed, since
    // escapes would be shown literally.
    EXPECT_EQ(notification_body(typed, false), typed);
    EXPECT_EQ(notification_body(typed, true),
              "Command recognized: &lt;b&gt;x&lt;/b&gt; &amp; &quot;y&quot; \xF0\x9F\x9A\x80. Processing "
              "natively!");
}

// Lengths are counted in characters: "é" is two bytes, the rocket four, "…" three.
TEST(NotificationText, IsCutToItsLimitWithAnEllipsis) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string shown;
    };
    // The ellipsis counts towards the limit: "abcdef" with limit 5 keeps four characters and adds
    // one. The café text is 11 bytes but 7 characters, so it fits a limit of 7. A NUL becomes
    // U+FFFD.
    const std::vector<Case> cases = {
        {"abcde", 5, "abcde"},
        {"abcdef", 5, "abcd\xE2\x80\xA6"},
        {"caf\xC3\xA9 \xF0\x9F\x9A\x80!", 7, "caf\xC3\xA9 \xF0\x9F\x9A\x80!"},
        {"caf\xC3\xA9 \xF0\x9F\x9A\x80!", 5, "caf\xC3\xA9\xE2\x80\xA6"},
        {"\xF0\x9F\x9A\x80\xF0\x9F\x9A\x80\xF0\x9F\x9A\x80", 2, "\xF0\x9F\x9A\x80\xE2\x80\xA6"},
        {"", 5, ""},
        {std::string("a\0b", 3), 5,
         "a\xEF\xBF\xBD"
         "b"},
    };
    for (const auto& [text, limit, shown] : cases) {
        EXPECT_EQ(shorten_notification_text(text, limit), shown) << text << " / " << limit;
    }
}

TEST(NotificationText, AHugeBodyKeepsItsStartAndTheLimit) {
    const std::string huge = "Command recognized: " + std::string(64 * 1024 * 1024, 'x');
    const std::string shown = shorten_notification_text(huge, BODY_LIMIT);
    EXPECT_EQ(shown.substr(0, 21), "Command recognized: x");
    // One place goes to the ellipsis, so BODY_LIMIT - 1 one-byte characters remain, plus its three
    // bytes.
    EXPECT_EQ(shown.size(), BODY_LIMIT - 1 + 3);
    EXPECT_EQ(shown.substr(shown.size() - 3), "\xE2\x80\xA6");
}

TEST(NotificationPace, LetsABurstThroughThenOnePerInterval) {
    using namespace std::chrono_literals;
    const auto start = NotificationPace::Clock::now() + 1h;
    NotificationPace pace(5, 1000ms);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(pace.take(start)) << i;
    EXPECT_FALSE(pace.take(start));
    EXPECT_FALSE(pace.take(start + 999ms));
    // Half the interval has passed, so about 500 ms remain; the bounds leave a millisecond for
    // rounding.
    EXPECT_GT(pace.wait(start + 500ms), 499ms);
    EXPECT_LE(pace.wait(start + 500ms), 501ms);
    // The refused tries before this one cost nothing: one interval after the burst, exactly one
    // notification is free again.
    EXPECT_TRUE(pace.take(start + 1000ms));
    EXPECT_FALSE(pace.take(start + 1500ms));
    // A long quiet spell gives back the whole burst, never more.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(pace.take(start + 60s)) << i;
    EXPECT_FALSE(pace.take(start + 60s));
}

}  // namespace
}  // namespace vorntext::runtime
