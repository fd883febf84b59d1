#include "platform/text/Currency.h"
#include "platform/text/Gbk.h"
#include "platform/text/TextFormat.h"

#include <QLocale>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

Currency raw(int64_t r) { return Currency::fromRaw(r); }

// ---------------------------------------------------------------------------------------
// Currency

TEST(CurrencyTest, FromDoubleRoundsTheDecimalValueHalfToEven)
{
    struct Case { double in; int64_t raw; } cases[] = {
        {0.00005, 0},          // a true half on the decimal value: to the even 0
        {0.00015, 2},
        {0.00025, 2},
        {0.00035, 4},
        {-0.00005, 0},
        {-0.00015, -2},
        {0.000051, 1},
        {2.675, 26750},
        {12.35, 123500},
        {0.1 + 0.2, 3000},     // 0.30000000000000004
        {-1234.56785, -12345678},
        {100000000000000.0, 1000000000000000000},
        {0.0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Currency::fromDouble(c.in).raw(), c.raw) << c.in;
}

TEST(CurrencyTest, FromDoubleRefusesWhatDoesNotFit)
{
    EXPECT_THROW(Currency::fromDouble(1e15), std::overflow_error);
    EXPECT_THROW(Currency::fromDouble(-1e300), std::overflow_error);
    EXPECT_THROW(Currency::fromDouble(std::nan("")), std::overflow_error);
    EXPECT_THROW(Currency::fromDouble(INFINITY), std::overflow_error);
}

TEST(CurrencyTest, FromStringParsesPlainDecimals)
{
    struct Case { const char *in; int64_t raw; } good[] = {
        {"12", 120000}, {"-3.5", -35000}, {"0.0001", 1}, {"+7", 70000}, {" 7 ", 70000},
        {".5", 5000}, {"5.", 50000}, {"0.00005", 0}, {"0.00015", 2}, {"1.23456", 12346},
        {"-0.00005", 0}, {"922337203685477.5807", std::numeric_limits<int64_t>::max()},
        {"-922337203685477.5808", std::numeric_limits<int64_t>::min()},
        {"000012.3400", 123400},
    };
    for (const Case &c : good) {
        Currency v;
        ASSERT_TRUE(Currency::fromString(QString::fromUtf8(c.in), &v)) << c.in;
        EXPECT_EQ(v.raw(), c.raw) << c.in;
    }
    const char *bad[] = {"", "-", ".", "1.2.3", "1e3", "abc", "12a", "1 2", "--1",
                         "922337203685477.5808", "99999999999999999999"};
    for (const char *b : bad) {
        Currency v = raw(42);
        EXPECT_FALSE(Currency::fromString(QString::fromUtf8(b), &v)) << b;
        EXPECT_EQ(v.raw(), 42) << b;
    }
}

TEST(CurrencyTest, ToStringIsShortestPlainDecimal)
{
    EXPECT_EQ(Currency::fromInt(12).toString(), "12");
    EXPECT_EQ(raw(125000).toString(), "12.5");
    EXPECT_EQ(raw(-1).toString(), "-0.0001");
    EXPECT_EQ(raw(0).toString(), "0");
    EXPECT_EQ(raw(-120500).toString(), "-12.05");
    EXPECT_EQ(raw(std::numeric_limits<int64_t>::min()).toString(), "-922337203685477.5808");
}

TEST(CurrencyTest, ProductRoundsHalfToEven)
{
    struct Case { int64_t a, b, result; } cases[] = {
        {10001, 5000, 5000},     // 1.0001 * 0.5 = 0.50005 -> 0.5000
        {10003, 5000, 5002},     // 0.50015 -> 0.5002
        {-10003, 5000, -5002},
        {10001, -5000, -5000},
        {10003, 3333, 3334},     // 0.33339999 -> 0.3334
        {123400, 85000, 1048900}, // 12.34 * 8.5 = 104.89
        // the exact product of two large amounts passes 64 bits before it is scaled back
        {std::numeric_limits<int64_t>::max(), 10000, std::numeric_limits<int64_t>::max()},
        {9000000000000000000, 10000 / 2, 4500000000000000000},
    };
    for (const Case &c : cases)
        EXPECT_EQ((raw(c.a) * raw(c.b)).raw(), c.result) << c.a << " * " << c.b;
    EXPECT_THROW(Currency::fromInt(1000000000) * Currency::fromInt(1000000000), std::overflow_error);
    EXPECT_EQ((raw(12345) * int64_t(3)).raw(), 37035);
}

TEST(CurrencyTest, QuotientRoundsHalfToEven)
{
    struct Case { int64_t a, b, result; } cases[] = {
        {10000, 30000, 3333},    // 1 / 3
        {20000, 30000, 6667},
        {1, 20000, 0},           // 0.00005 -> 0
        {3, 20000, 2},           // 0.00015 -> 0.0002
        {-3, 20000, -2},
        {3, -20000, -2},
        {-3, -20000, 2},
        {1000000000000000000, 5000, 2000000000000000000},
    };
    for (const Case &c : cases)
        EXPECT_EQ((raw(c.a) / raw(c.b)).raw(), c.result) << c.a << " / " << c.b;
    EXPECT_THROW(Currency::fromInt(1) / Currency(), std::domain_error);
    EXPECT_THROW(Currency::fromInt(900000000000000) / raw(1), std::overflow_error);
}

// A sum, difference or multiple past the range would wrap into a plausible wrong amount: the
// operation that makes it stops there, in every build, naming the check.
TEST(CurrencyTest, ArithmeticPastTheRangeStops)
{
    constexpr int64_t Max = std::numeric_limits<int64_t>::max();
    constexpr int64_t Min = std::numeric_limits<int64_t>::min();
    const struct
    {
        const char *name;
        Currency (*run)();
    } cases[] = {
        {"sum", [] { return raw(Max) + raw(1); }},
        {"difference", [] { return raw(Min) - raw(1); }},
        {"negation", [] { return -raw(Min); }},
        {"multiple", [] { return raw(Max / 2 + 1) * int64_t(2); }},
        {"whole yuan", [] { return Currency::fromInt(Max / Currency::Scale + 1); }},
        {"added in place", [] { Currency c = raw(Max); c += raw(1); return c; }},
        {"taken in place", [] { Currency c = raw(Min); c -= raw(1); return c; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.run();
            ADD_FAILURE() << "no check stopped it";
        } catch (const std::overflow_error &e) {
            EXPECT_TRUE(QRegularExpression(QStringLiteral("Currency\\.h:[0-9]+: check failed: !__builtin_[a-z]+_overflow"))
                            .match(QString::fromUtf8(e.what())).hasMatch())
                << e.what();
        }
    }
    // The edges themselves are amounts.
    EXPECT_EQ((raw(Max - 1) + raw(1)).raw(), Max);
    EXPECT_EQ((raw(Min + 1) - raw(1)).raw(), Min);
    EXPECT_EQ((-raw(Max)).raw(), Min + 1);
    EXPECT_EQ(Currency::fromInt(Max / Currency::Scale).raw(), Max / Currency::Scale * Currency::Scale);
}

TEST(CurrencyTest, DelphiRoundingRoutines)
{
    struct Case { double in; int64_t round, trunc; } cases[] = {
        {0.5, 0, 0}, {1.5, 2, 1}, {2.5, 2, 2}, {3.5, 4, 3}, {-0.5, 0, 0}, {-1.5, -2, -1},
        {-2.5, -2, -2}, {2.4999, 2, 2}, {2.5000001, 3, 2}, {-2.7, -3, -2}, {1e15 + 0.5, 1000000000000000, 1000000000000000},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Delphi::Round(c.in), c.round) << c.in;
        EXPECT_EQ(Delphi::Trunc(c.in), c.trunc) << c.in;
        EXPECT_EQ(Delphi::Int(c.in), double(c.trunc)) << c.in;
    }
    EXPECT_THROW(Delphi::Round(1e19), std::overflow_error);

    struct CurrCase { int64_t raw; int64_t round, trunc; } curr[] = {
        {25000, 2, 2}, {35000, 4, 3}, {-25000, -2, -2}, {25001, 3, 2}, {-27000, -3, -2}, {4999, 0, 0},
    };
    for (const CurrCase &c : curr) {
        EXPECT_EQ(Delphi::Round(raw(c.raw)), c.round) << c.raw;
        EXPECT_EQ(Delphi::Trunc(raw(c.raw)), c.trunc) << c.raw;
    }
}

// ---------------------------------------------------------------------------------------
// Number and date texts

TEST(TextFormatTest, FormatFloatRoundsHalvesAwayFromZeroOnTheDecimalValue)
{
    struct Case { const char *pattern; double value; const char *text; } cases[] = {
        {"0.00", 2.675, "2.68"},   // the double is 2.67499999...
        {"0.00", 1.005, "1.01"},
        {"0.00", 0.125, "0.13"},
        {"0", -2.5, "-3"},
        {"0", 2.5, "3"},
        {"0", 0.5, "1"},
        {"0.00", -0.001, "0.00"},  // never "-0.00"
        {"0", -0.4, "0"},
        {"0.00", -0.005, "-0.01"},
        {"0.00", 0.1 + 0.2, "0.30"},
        {"0.0", 0.05, "0.1"},
        {"0.000", 1.0005, "1.001"},
        {"0.0000", 1.00005, "1.0001"},
        {"0.00", 12, "12.00"},
        {"0", 0, "0"},
        {"0.00", -0.0, "0.00"},
        {"#0.00", 0.5, "0.50"},
        {"#,##0.00", 1234567.891, "1,234,567.89"},
        {"#,##0.00", -1234.5, "-1,234.50"},
        {"#,##0.00", 999.995, "1,000.00"},
        {"#,##0.00", 12, "12.00"},
        {"0.00", 1e15, "1000000000000000.00"},
        {"0.00元", 12.5, "12.50元"},
        {"0.##", 2.5, "2.5"},
        {"0.##", 2, "2"},
        {"0.00", std::nan(""), "NAN"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TextFormat::formatFloat(QString::fromUtf8(c.pattern), c.value), QString::fromUtf8(c.text))
            << c.pattern << " " << c.value;
}

TEST(TextFormatTest, FormatCurrencyIsExact)
{
    EXPECT_EQ(TextFormat::formatCurrency("0.00", raw(26750)), "2.68");
    EXPECT_EQ(TextFormat::formatCurrency("0", raw(-25000)), "-3");
    EXPECT_EQ(TextFormat::formatCurrency("0.00", raw(-50)), "-0.01");
    EXPECT_EQ(TextFormat::formatCurrency("0.00", raw(-49)), "0.00");
    EXPECT_EQ(TextFormat::formatCurrency("#,##0.00", raw(std::numeric_limits<int64_t>::max())),
              "922,337,203,685,477.58");
    EXPECT_EQ(TextFormat::money2(raw(125000)), "12.50");
    EXPECT_EQ(TextFormat::money2(1.005), "1.01");
}

TEST(TextFormatTest, FloatToStrIsDelphiGeneralFormat)
{
    struct Case { double value; const char *text; } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {0.1 + 0.2, "0.3"},
        {12.5, "12.5"},
        {100, "100"},
        {-7.25, "-7.25"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {1234567890.123456789, "1234567890.12346"},
        {999999999999999.0, "999999999999999"},
        {999999999999999.9, "1E15"},   // 15 digits round up to 16 before the point
        {1e15, "1E15"},
        {1234567890123456.123, "1.23456789012346E15"},
        {-2e20, "-2E20"},
        {1e100, "1E100"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {0.00005, "5E-5"},
        {1e-6, "1E-6"},
        {1.5e-6, "1.5E-6"},
        {-1.5e-6, "-1.5E-6"},
        {INFINITY, "INF"},
        {-INFINITY, "-INF"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TextFormat::floatToStr(c.value), QString::fromUtf8(c.text)) << c.value;
    EXPECT_EQ(TextFormat::currToStr(raw(125000)), "12.5");
    EXPECT_EQ(TextFormat::currToStr(raw(-1)), "-0.0001");
}

TEST(TextFormatTest, SuffixedAmounts)
{
    EXPECT_EQ(TextFormat::yuan(12.5), QStringLiteral("12.50元"));
    EXPECT_EQ(TextFormat::yuan(raw(-5)), QStringLiteral("0.00元"));
}

TEST(TextFormatTest, DatesIgnoreTheLocale)
{
    // A locale with its own digits would show through any locale-based formatting.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    const QDate d(2024, 3, 5);
    EXPECT_EQ(TextFormat::dateText(d), "2024-03-05");
    EXPECT_EQ(TextFormat::timeText(QTime(9, 5, 7)), "09:05:07");
    EXPECT_EQ(TextFormat::dateTimeText(QDateTime(d, QTime(23, 59, 0))), "2024-03-05 23:59:00");
    EXPECT_EQ(TextFormat::monthDayText(d), "03-05");
    EXPECT_EQ(TextFormat::formatFloat("#,##0.00", 1234.5), "1,234.50");
    EXPECT_EQ(TextFormat::floatToStr(1.5), "1.5");
    QLocale::setDefault(saved);

    EXPECT_EQ(TextFormat::dateText(QDate()), "");
    EXPECT_EQ(TextFormat::timeText(QTime()), "");
    EXPECT_EQ(TextFormat::dateTimeText(QDateTime()), "");
}

TEST(TextFormatTest, ParsesDatesAndTimes)
{
    EXPECT_EQ(TextFormat::parseDate("2024-03-05"), QDate(2024, 3, 5));
    EXPECT_EQ(TextFormat::parseDate(" 2024-3-5 "), QDate(2024, 3, 5));
    EXPECT_EQ(TextFormat::parseDate("2024/03/05"), QDate(2024, 3, 5));
    EXPECT_EQ(TextFormat::parseDate("2024-03-05 10:20:30"), QDate(2024, 3, 5));
    EXPECT_EQ(TextFormat::parseDateTime("2024-03-05 10:20:30"), QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30)));
    EXPECT_EQ(TextFormat::parseDateTime("2024-03-05 10:20"), QDateTime(QDate(2024, 3, 5), QTime(10, 20)));
    EXPECT_EQ(TextFormat::parseDateTime("2024-03-05 10:20:30.5"),
              QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30, 500)));
    EXPECT_EQ(TextFormat::parseDateTime("2024-03-05"), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    const char *bad[] = {"", "2024-02-30", "2024-03-05x", "10:20:30", "24-03-05", "2024-03-05 25:00:00",
                         "2024-03-05 10:60", "2024.03.05"};
    for (const char *b : bad) {
        EXPECT_FALSE(TextFormat::parseDateTime(b).isValid()) << b;
        EXPECT_FALSE(TextFormat::parseDate(b).isValid()) << b;
    }
}

TEST(TextFormatTest, StrToIntDefNeedsTheWholeText)
{
    struct Case { const char *in; int64_t out; } cases[] = {
        {"42", 42}, {" 42 ", 42}, {"-7", -7}, {"+7", 7}, {"$FF", 255}, {"0x1f", 31}, {"007", 7},
        {"9223372036854775807", std::numeric_limits<int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
        {"12a", -1}, {"", -1}, {"1.5", -1}, {"1 2", -1}, {"-", -1}, {"0x", -1}, {"--1", -1},
        {"9223372036854775808", -1}, {"١٢", -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TextFormat::strToIntDef(QString::fromUtf8(c.in), -1), c.out) << c.in;
}

TEST(TextFormatTest, StrToFloatDefNeedsTheWholeText)
{
    struct Case { const char *in; double out; } good[] = {
        {"1.5", 1.5}, {" -2.25 ", -2.25}, {".5", 0.5}, {"5.", 5}, {"1e3", 1000}, {"1E-2", 0.01},
        {"+3", 3}, {"0", 0},
    };
    for (const Case &c : good)
        EXPECT_EQ(TextFormat::strToFloatDef(QString::fromUtf8(c.in), -99), c.out) << c.in;
    const char *bad[] = {"", "abc", "1,5", "1.5.2", "e5", "1e", ".", "inf", "nan", "0x10", "1e400", "1 5", "+-1"};
    for (const char *b : bad) {
        EXPECT_EQ(TextFormat::strToFloatDef(QString::fromUtf8(b), -99), -99) << b;
        double v = 7;
        EXPECT_FALSE(TextFormat::tryStrToFloat(QString::fromUtf8(b), &v)) << b;
        EXPECT_EQ(v, 7) << b;
    }
}

// ---------------------------------------------------------------------------------------
// GBK byte widths

TEST(GbkTest, EncodesAndCountsBytes)
{
    const QString name = QStringLiteral("会员管理系统");
    EXPECT_EQ(Gbk::encode(name).size(), 12);
    EXPECT_EQ(Gbk::decode(Gbk::encode(name)), name);
    EXPECT_EQ(Gbk::encode(QStringLiteral("会")), QByteArray("\xBB\xE1"));
    EXPECT_EQ(Gbk::width(QStringLiteral("会员A1")), 6);
    EXPECT_EQ(Gbk::width(QString()), 0);
    EXPECT_EQ(Gbk::width(QStringLiteral("€")), 1);
    // No GBK code: one '?' byte for the whole character, surrogate pair included.
    EXPECT_EQ(Gbk::encode(QStringLiteral("a😀b")), QByteArray("a?b"));
    EXPECT_EQ(Gbk::width(QStringLiteral("a😀b")), 3);
}

TEST(GbkTest, LeftCutsAtCharacterBoundaries)
{
    struct Case { const char *text; int bytes; const char *result; } cases[] = {
        {"商品编号", 5, "商品"},
        {"商品编号", 8, "商品编号"},
        {"商品编号", 20, "商品编号"},
        {"ab商品", 3, "ab"},
        {"ab商品", 4, "ab商"},
        {"123456", 5, "12345"},
        {"商品", 0, ""},
        {"商品", 1, ""},
        {"a😀b", 2, "a😀"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Gbk::left(QString::fromUtf8(c.text), c.bytes), QString::fromUtf8(c.result))
            << c.text << " " << c.bytes;
}

TEST(GbkTest, LeftBytesFindsBoundariesFromTheStart)
{
    // The sixth byte starts a Chinese character: five bytes are kept.
    EXPECT_EQ(Gbk::leftBytes(Gbk::encode(QStringLiteral("abcde商品")), 6), QByteArray("abcde"));
    EXPECT_EQ(Gbk::leftBytes(Gbk::encode(QStringLiteral("abcde商品")), 7), Gbk::encode(QStringLiteral("abcde商")));
    // Trail bytes in the ASCII range (丂 is 81 40) and in the lead range (会 is BB E1).
    EXPECT_EQ(Gbk::leftBytes(Gbk::encode(QStringLiteral("丂丂")), 3), Gbk::encode(QStringLiteral("丂")));
    EXPECT_EQ(Gbk::leftBytes(Gbk::encode(QStringLiteral("a会员")), 4), Gbk::encode(QStringLiteral("a会")));
    EXPECT_EQ(Gbk::leftBytes(Gbk::encode(QStringLiteral("会员")), 3), Gbk::encode(QStringLiteral("会")));
    EXPECT_EQ(Gbk::leftBytes(QByteArray("123456"), 5), QByteArray("12345"));
    EXPECT_EQ(Gbk::leftBytes(QByteArray("12"), 5), QByteArray("12"));
    EXPECT_EQ(Gbk::leftBytes(QByteArray("12"), 0), QByteArray());
}

TEST(GbkTest, PadsByByteWidth)
{
    EXPECT_EQ(Gbk::padRight(QStringLiteral("商品编号"), 12), QStringLiteral("商品编号    "));
    EXPECT_EQ(Gbk::padLeft(QStringLiteral("12.5"), 6), QStringLiteral("  12.5"));
    EXPECT_EQ(Gbk::padLeft(QStringLiteral("单价"), 5), QStringLiteral(" 单价"));
    EXPECT_EQ(Gbk::padRight(QStringLiteral("商品编号"), 5), QStringLiteral("商品编号"));
    EXPECT_EQ(Gbk::width(Gbk::padRight(QStringLiteral("a商"), 10)), 10);
}

TEST(GbkTest, TellsUtf8FromOtherBytes)
{
    EXPECT_TRUE(Gbk::isValidUtf8(QByteArray()));
    EXPECT_TRUE(Gbk::isValidUtf8("plain [ascii]=1"));
    EXPECT_TRUE(Gbk::isValidUtf8(QStringLiteral("会员€😀").toUtf8()));
    EXPECT_FALSE(Gbk::isValidUtf8(Gbk::encode(QStringLiteral("会员管理系统"))));
    EXPECT_FALSE(Gbk::isValidUtf8("\xC0\xAF"));          // overlong '/'
    EXPECT_FALSE(Gbk::isValidUtf8("\xED\xA0\x80"));      // a UTF-16 surrogate
    EXPECT_FALSE(Gbk::isValidUtf8("\xF4\x90\x80\x80"));  // past U+10FFFF
    EXPECT_FALSE(Gbk::isValidUtf8("ok\xE4\xBC"));        // cut short
    EXPECT_FALSE(Gbk::isValidUtf8("\x80"));
}

} // namespace
