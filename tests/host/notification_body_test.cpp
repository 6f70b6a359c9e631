#include <gtest/gtest.h>

#include "runtime/notification.h"

namespace vorntext::runtime {
namespace {

TEST(NotificationBody, ShowsAsTypedOnEveryServer) {
    const std::string typed = "Command recognized: <b>x</b> & \"y\" \xF0\x9F\x9A\x80. Processing natively!";
    EXPECT_EQ(notification_body(typed, false), typed);
    EXPECT_EQ(notification_body(typed, true),
              "Command recognized: &lt;b&gt;x&lt;/b&gt; &amp; &quot;y&quot; \xF0\x9F\x9A\x80. Processing "
              "natively!");
}

}  // namespace
}  // namespace vorntext::runtime
