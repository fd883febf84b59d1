// The short code the server makes from a member's name.

#include "server/methods/Shorthand.h"

#include <gtest/gtest.h>

TEST(Shorthand, InitialsOfTheNameLettersAndDigitsKept)
{
    const struct { const char *name, *code; } cases[] = {
        {"张三", "ZS"},
        {"李小龙", "LXL"},
        {"阿鹅哦", "AEO"},             // the first and the one-syllable ranges
        {"王 2号 Amy", "W2HAMY"},      // spaces and punctuation give nothing
        {"赵钱孙李周吴郑王", "ZQSLZWZW"},
        {"O'Brien", "OBRIEN"},
        {"犇", ""},                    // outside the common characters
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Shorthand::of(QString::fromUtf8(c.name)), QString::fromUtf8(c.code)) << c.name;
    EXPECT_EQ(Shorthand::of(QString(80, u'张')).size(), 50);
}
