/*
 * Feeds ReloadBudget chosen clock times instead of waiting, and checks that page ends close
 * together use up the allowance for good while spaced ones go on being reloaded.
 */
#include "runtime/page_recovery.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vorntext::runtime {
namespace {

using std::chrono::seconds;

TEST(ReloadBudget, ReloadsThreeEndsInTwoMinutesAndGivesUpForGoodAtTheFourth) {
    ReloadBudget budget(page_reloads_allowed, page_reload_period);
    const auto start = ReloadBudget::Clock::time_point{} + seconds(1000);
    EXPECT_TRUE(budget.allow_reload(start));
    EXPECT_TRUE(budget.allow_reload(start + seconds(5)));
    EXPECT_TRUE(budget.allow_reload(start + seconds(10)));
    EXPECT_FALSE(budget.allow_reload(start + seconds(15)));
    EXPECT_TRUE(budget.exhausted());
    // Once given up, the window stays with its message, however long the next end waits.
    EXPECT_FALSE(budget.allow_reload(start + seconds(3600)));
}

TEST(ReloadBudget, EndsFurtherApartThanTwoMinutesAreEachReloaded) {
    ReloadBudget budget(page_reloads_allowed, page_reload_period);
    const auto start = ReloadBudget::Clock::time_point{} + seconds(1000);
    // With a period of two minutes, the end at 122 seconds comes after the one at 0 has dropped
    // out, so no period holds more than two of these ends.
    for (int end = 0; end < 10; ++end) {
        EXPECT_TRUE(budget.allow_reload(start + seconds(end * 61))) << "end " << end;
    }
    EXPECT_FALSE(budget.exhausted());
}

}  // namespace
}  // namespace vorntext::runtime
