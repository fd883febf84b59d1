/*
 * Checks that Counts formats points and uses as the number followed by its suffix, negative values
 * included.
 */
#include "core/logic/util/Counts.h"

#include <gtest/gtest.h>

TEST(Counts, SuffixedPointsAndUses)
{
    EXPECT_EQ(Counts::points(120), QStringLiteral("120分"));
    EXPECT_EQ(Counts::points(-3), QStringLiteral("-3分"));
    EXPECT_EQ(Counts::uses(3), QStringLiteral("3次"));
}
