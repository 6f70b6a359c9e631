/*
 * Checks that another seed gives the same path another hash.
 */
#include <gtest/gtest.h>

#include "runtime/chd.h"

TEST(ChdHash, SeedChangesTheHash) {
    EXPECT_NE(vorntext::runtime::chd_hash("/index.html", 1), vorntext::runtime::chd_hash("/index.html", 2));
}
