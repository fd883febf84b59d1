// The upper bounds on typed amounts: a figure at the bound passes, one above it is refused
// with the bound as the setting has it; the settings are read from the till's own file,
// with the defaults for anything that is not a positive amount.

#include "core/logic/session/Folders.h"
#include "core/logic/session/Gateway.h"
#include "core/logic/util/AmountBounds.h"
#include "platform/ini/IniFile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

TEST(AmountBounds, AtTheBoundPassesAboveIsRefusedWithTheBoundAsSet)
{
    // The default limits: 1000000.00 for a price and for tender, and 100000 for a quantity.
    const AmountLimits d;
    const QString price = QStringLiteral("单价不能大于1000000.00，请重新输入！");
    const QString quantity = QStringLiteral("数量不能大于100000，请重新输入！");
    const QString amount = QStringLiteral("金额不能大于1000000.00，请重新输入！");
    // Every check runs while the table is built, and the loop below compares each result with its
    // expected message, naming the case on failure.
    const struct
    {
        const char *what;
        QString got, expected;
    } cases[] = {
        {"price at the bound", AmountBounds::price(1000000, d.price), QString()},
        {"price a cent above", AmountBounds::price(1000000.01, d.price), price},
        {"the price typed for 9.99", AmountBounds::price(999999999, d.price), price},
        {"a price too large for an amount", AmountBounds::price(1e300, d.price), price},
        {"not a number", AmountBounds::price(std::numeric_limits<double>::quiet_NaN(), d.price), price},
        {"a negative price is not this check's", AmountBounds::price(-1e300, d.price), QString()},
        {"quantity at the bound", AmountBounds::quantity(100000, d.quantity), QString()},
        {"quantity a thousandth above", AmountBounds::quantity(100000.001, d.quantity), quantity},
        {"a quantity bound of its own", AmountBounds::quantity(12, 11.5),
         QStringLiteral("数量不能大于11.5，请重新输入！")},
        {"tender at the bound", AmountBounds::amount(Currency::fromInt(1000000), d.tender), QString()},
        {"tender above", AmountBounds::amount(Currency::fromInt(1000000) + Currency::fromRaw(1), d.tender), amount},
        {"top-up of 9999999999999", AmountBounds::amount(Currency::fromInt(9999999999999), d.topUp), amount},
        {"a bound of its own", AmountBounds::amount(Currency::fromRaw(5005000), Currency::fromInt(500)),
         QStringLiteral("金额不能大于500.00，请重新输入！")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST(AmountBounds, TheSettingsComeFromTheTillsFileWithDefaultsForBadValues)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Points the session at an empty temporary folder, so with no file every limit is the default.
    SetDataFolder(folder.path());
    const AmountLimits d;
    AmountLimits l = SessionConfig::amountLimits();
    EXPECT_EQ(l.price, d.price);
    EXPECT_EQ(l.quantity, d.quantity);
    EXPECT_EQ(l.tender, d.tender);
    EXPECT_EQ(l.topUp, d.topUp);

    {
        IniFile ini(SessionConfig::iniFile());
        // The values are " 250.5 ", "12.5", "0" and "abc"; only the first two are taken.
        const std::pair<const char *, const char *> values[] = {
            {AmountLimitKeys::Price, " 250.5 "},
            {AmountLimitKeys::Quantity, "12.5"},
            {AmountLimitKeys::Tender, "0"},
            {AmountLimitKeys::TopUp, "abc"},
        };
        for (const auto &[key, value] : values)
            ini.writeString(QStringLiteral("user"), QLatin1String(key), QLatin1String(value));
        ASSERT_TRUE(ini.save());
    }
    l = SessionConfig::amountLimits();
    // The spaces are trimmed, and 250.5 is held as raw 2505000.
    EXPECT_EQ(l.price, Currency::fromRaw(2505000));
    EXPECT_EQ(l.quantity, 12.5);
    // A zero tender and the text "abc" for top-up both fall back to the defaults.
    EXPECT_EQ(l.tender, d.tender);
    EXPECT_EQ(l.topUp, d.topUp);

    {
        IniFile ini(SessionConfig::iniFile());
        // A negative price and a 20-digit tender are each replaced by the default.
        ini.writeString(QStringLiteral("user"), QLatin1String(AmountLimitKeys::Price), QStringLiteral("-5"));
        ini.writeString(QStringLiteral("user"), QLatin1String(AmountLimitKeys::Tender), QStringLiteral("99999999999999999999"));
        ASSERT_TRUE(ini.save());
    }
    l = SessionConfig::amountLimits();
    EXPECT_EQ(l.price, d.price);
    EXPECT_EQ(l.tender, d.tender);
    // Clears the data folder again before the temporary folder is deleted at the end of the test.
    SetDataFolder(QString());
}
