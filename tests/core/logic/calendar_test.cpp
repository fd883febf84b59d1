// The lunar calendar: its table, the conversion of solar dates, the Chinese date styles, and
// every day of the table against ICU's Chinese calendar.

#include "core/logic/util/Calendar.h"
#include "platform/text/Error.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <unicode/calendar.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <vector>

namespace {

struct Lunar
{
    int year = 0, month = 0, day = 0;
    bool operator==(const Lunar &) const = default;
};

Lunar lunarOf(const QDate &date)
{
    quint16 y = 0, m = 0, d = 0;
    GetLunarDate(date, y, m, d);
    return {y, m, d};
}

std::ostream &operator<<(std::ostream &os, const Lunar &l)
{
    return os << l.year << '-' << l.month << '-' << l.day;
}

QDate ymd(int y, int m, int d) { return QDate(y, m, d); }

// ---- the table ----

TEST(CalendarTable, CheckRows)
{
    EXPECT_EQ(gLunarMonthDay[0], 0x4AE0);
    EXPECT_EQ(GetLeapMonth(1901), 0);
    const int lengths1901[12] = {29, 30, 29, 29, 30, 29, 30, 29, 30, 30, 30, 29};
    for (quint16 m = 1; m <= 12; ++m)
        EXPECT_EQ(LunarMonthDays(1901, m), quint32(lengths1901[m - 1])) << "month " << m;
    EXPECT_EQ(LunarYearDays(1901), 354);

    EXPECT_EQ(gLunarMonth[0], 0x00);
    EXPECT_EQ(gLunarMonth[1], 0x50);
    EXPECT_EQ(GetLeapMonth(1903), 5);
    EXPECT_EQ(GetLeapMonth(1904), 0);
}

// The four years in which the widely copied table was later corrected.
TEST(CalendarTable, CorrectedYears)
{
    struct Row { quint16 year; quint16 word; quint16 leap; };
    const Row rows[] = {
        {1933, 0x6D48, 5},   // leap 5th month of 30 days, 6th month of 29
        {1954, 0xA5B0, 0},
        {1956, 0x52B0, 0},
        {1978, 0xB6A0, 0},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(gLunarMonthDay[r.year - 1901], r.word) << r.year;
        EXPECT_EQ(GetLeapMonth(r.year), r.leap) << r.year;
    }
}

// Catches a mistyped word or nibble anywhere: 12 or 13 months of 29 or 30 days, nothing
// below the last month's bit, a leap month only after months 1 to 12, and each lunar year
// ending where the next one's new year lies.
TEST(CalendarTable, EveryYearIsWellFormed)
{
    for (int y = 1901; y <= 2050; ++y) {
        const int leap = GetLeapMonth(quint16(y));
        ASSERT_LE(leap, 12) << y;
        const int months = leap ? 13 : 12;
        const quint16 unused = quint16((1u << (16 - months)) - 1);
        EXPECT_EQ(gLunarMonthDay[y - 1901] & unused, 0) << y;
        const int days = LunarYearDays(quint16(y));
        if (leap)
            EXPECT_TRUE(days >= 383 && days <= 385) << y << ": " << days;
        else
            EXPECT_TRUE(days >= 353 && days <= 355) << y << ": " << days;
    }
}

TEST(CalendarTable, MonthDaysCarryTheLeapMonthInTheHighHalf)
{
    // 2020: leap month after the 4th; the 4th has 30 days, the leap 4th 29.
    EXPECT_EQ(GetLeapMonth(2020), 4);
    EXPECT_EQ(LunarMonthDays(2020, 4), (29u << 16) | 30u);
    EXPECT_EQ(LunarMonthDays(2020, 5) >> 16, 0u);
    // 1903: leap 5th month; months after it read the bit one further down.
    EXPECT_EQ(LunarMonthDays(1903, 5) >> 16, 29u);
    EXPECT_EQ(LunarMonthDays(1903, 6), 30u);
    EXPECT_EQ(LunarYearDays(1903), 383);
}

TEST(CalendarTable, YearsOutsideTheTable)
{
    EXPECT_EQ(LunarMonthDays(1900, 11), 30u);
    EXPECT_EQ(LunarYearDays(1900), 360);
    EXPECT_THROW(GetLeapMonth(1900), PlatformError);
    EXPECT_THROW(GetLeapMonth(2051), PlatformError);
    EXPECT_THROW(LunarMonthDays(2051, 1), PlatformError);
    EXPECT_THROW(LunarYearDays(2051), PlatformError);
    EXPECT_THROW(LunarMonthDays(2020, 13), PlatformError);
    EXPECT_THROW(LunarMonthDays(2020, 0), PlatformError);
}

// ---- conversion ----

TEST(CalendarConvert, KnownDates)
{
    struct Row { QDate solar; Lunar lunar; const char *text; };
    const Row rows[] = {
        {ymd(1901, 1, 1), {1900, 11, 11}, "11-11"},
        {ymd(1901, 1, 19), {1900, 11, 29}, "11-29"},
        {ymd(1901, 1, 20), {1900, 12, 1}, "12-01"},
        {ymd(1901, 2, 18), {1900, 12, 30}, "12-30"},
        {ymd(1901, 2, 19), {1901, 1, 1}, "01-01"},
        {ymd(2020, 5, 2), {2020, 4, 10}, "04-10"},
        {ymd(2020, 6, 1), {2020, 4, 10}, "04-10"},   // 10th day of the leap 4th month
        {ymd(2021, 2, 12), {2021, 1, 1}, "01-01"},
        {ymd(2021, 7, 6), {2021, 5, 27}, "05-27"},
        {ymd(2051, 2, 10), {2050, 12, 29}, "12-29"},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(lunarOf(r.solar), r.lunar) << r.text;
        EXPECT_EQ(FormatDate(r.solar, 1), QString::fromLatin1(r.text)) << r.text;
    }
    EXPECT_EQ(LunarTable::lastDate(), ymd(2051, 2, 10));
}

TEST(CalendarConvert, TimeOfDayPlaysNoPart)
{
    const QDate day = ymd(2021, 7, 6);
    for (const QTime &t : {QTime(0, 0), QTime(12, 0), QTime(23, 59, 59, 999)})
        EXPECT_EQ(FormatDate(QDateTime(day, t), 1), QStringLiteral("05-27")) << t.toString().toStdString();
    // Wall-clock values in any zone convert alike: no time zone is consulted.
    EXPECT_EQ(FormatDate(QDateTime(day, QTime(23, 30), Qt::OffsetFromUTC, -11 * 3600), 1),
              QStringLiteral("05-27"));
}

TEST(CalendarConvert, DatesOutsideTheTableRaise)
{
    quint16 y = 0, m = 0, d = 0;
    // A time on the eve of the first day must not truncate into it.
    for (const QDateTime &dt : {QDateTime(ymd(1900, 12, 31), QTime(0, 0)),
                                QDateTime(ymd(1900, 12, 31), QTime(23, 0)),
                                QDateTime(ymd(2051, 2, 11), QTime(0, 0)),
                                QDateTime(ymd(2100, 1, 1), QTime(0, 0))}) {
        EXPECT_THROW(GetLunarDate(dt, y, m, d), PlatformError) << dt.toString().toStdString();
        EXPECT_THROW(FormatDate(dt, 1), PlatformError);
    }
    EXPECT_THROW(l_CalcLunarDate(y, m, d, 60000), PlatformError);
    EXPECT_THROW(FormatDate(QDate(), 2), PlatformError);
}

TEST(CalendarConvert, SpanBoundaries)
{
    struct Row { quint32 span; Lunar lunar; };
    const Row rows[] = {
        {0, {1900, 11, 11}}, {18, {1900, 11, 29}}, {19, {1900, 12, 1}},
        {48, {1900, 12, 30}}, {49, {1901, 1, 1}}, {49 + 354, {1902, 1, 1}},
    };
    for (const Row &r : rows) {
        quint16 y = 0, m = 0, d = 0;
        l_CalcLunarDate(y, m, d, r.span);
        EXPECT_EQ((Lunar{y, m, d}), r.lunar) << "span " << r.span;
    }
}

TEST(CalendarConvert, DateDiffTruncatesTowardZero)
{
    const QDateTime a(ymd(2021, 1, 1), QTime(12, 0));
    EXPECT_EQ(CalcDateDiff(a, QDateTime(ymd(2021, 1, 3), QTime(6, 0))), 1);
    EXPECT_EQ(CalcDateDiff(QDateTime(ymd(2021, 1, 3), QTime(6, 0)), a), -1);
    EXPECT_EQ(CalcDateDiff(a, QDateTime(ymd(2021, 1, 1), QTime(23, 0))), 0);
    EXPECT_EQ(CalcDateDiff(a, QDateTime(ymd(2021, 1, 3), QTime(12, 0))), 2);
    // A daylight-saving change in between is not seen: the values are wall-clock times.
    EXPECT_EQ(CalcDateDiff(QDateTime(ymd(2021, 3, 27), QTime(12, 0)),
                           QDateTime(ymd(2021, 3, 29), QTime(12, 0))), 2);
}

// ---- solar styles ----

TEST(CalendarFormat, SolarStyles)
{
    struct Row { QDate date; int format; QString text; };
    const Row rows[] = {
        {ymd(2021, 7, 6), 2, QStringLiteral("2021-07-6")},
        {ymd(2021, 7, 6), 3, QStringLiteral("2021/07/6")},
        {ymd(2021, 7, 6), 4, QStringLiteral("2021年07月6日")},
        {ymd(2021, 7, 6), 5, QStringLiteral("二○二一年○七月六日")},
        {ymd(2021, 7, 6), 6, QStringLiteral("贰零贰壹年零柒月陆日")},
        {ymd(2000, 10, 20), 5, QStringLiteral("二○○○年一○月二○日")},
        {ymd(2000, 10, 20), 6, QStringLiteral("贰零零零年壹零月贰零日")},
        {ymd(1850, 3, 4), 2, QStringLiteral("1850-03-4")},   // solar styles need no table
        {ymd(988, 12, 31), 4, QStringLiteral("0988年12月31日")},
        {ymd(2021, 7, 6), 0, QString()},
        {ymd(2021, 7, 6), 7, QString()},
    };
    for (const Row &r : rows)
        EXPECT_EQ(FormatDate(r.date, r.format), r.text) << r.format << " " << r.text.toStdString();
}

TEST(CalendarFormat, IgnoresTheLocale)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    const QString solar = FormatDate(ymd(2021, 7, 6), 2);
    const QString lunar = FormatDate(ymd(2021, 7, 6), 1);
    QLocale::setDefault(saved);
    EXPECT_EQ(solar, QStringLiteral("2021-07-6"));
    EXPECT_EQ(lunar, QStringLiteral("05-27"));
}

// ---- every day against ICU ----

// Days where ICU's astronomical calendar and the published table part; the table holds (an
// ephemeris sides with it). Three leap months placed one month apart, and seven months that
// start one day apart because the new moon falls within minutes of midnight; such a month
// differs in every day.
struct KnownDifference { QDate from, to; const char *why; };
const KnownDifference knownDifferences[] = {
    {ymd(1917, 3, 23), ymd(1917, 5, 20), "leap month after the 2nd; ICU: after the 3rd"},
    {ymd(1922, 6, 25), ymd(1922, 8, 22), "leap month after the 5th; ICU: after the 6th"},
    {ymd(1954, 2, 3), ymd(1954, 3, 4), "new year on 1954-02-03; ICU: 02-04"},
    {ymd(1955, 2, 22), ymd(1955, 3, 23), "2nd month from 1955-02-22; ICU: 02-23"},
    {ymd(1987, 7, 26), ymd(1987, 9, 22), "leap month after the 6th; ICU: after the 7th"},
    {ymd(1999, 1, 17), ymd(1999, 2, 15), "12th month from 1999-01-17; ICU: 01-18"},
    {ymd(2012, 8, 17), ymd(2012, 9, 15), "7th month from 2012-08-17; ICU: 08-18"},
    {ymd(2018, 11, 7), ymd(2018, 12, 6), "10th month from 2018-11-08; ICU: 11-07"},
    {ymd(2027, 2, 6), ymd(2027, 3, 7), "new year on 2027-02-06; ICU: 02-07"},
    {ymd(2030, 2, 2), ymd(2030, 3, 3), "new year on 2030-02-03; ICU: 02-02"},
};

bool isKnownDifference(const QDate &d)
{
    for (const KnownDifference &k : knownDifferences)
        if (d >= k.from && d <= k.to)
            return true;
    return false;
}

class IcuChinese
{
public:
    IcuChinese()
    {
        UErrorCode status = U_ZERO_ERROR;
        m_cal.reset(icu::Calendar::createInstance(icu::TimeZone::createTimeZone("UTC"),
                                                  icu::Locale("zh_CN@calendar=chinese"), status));
        m_ok = U_SUCCESS(status) && m_cal;
    }
    bool ok() const { return m_ok; }

    // Noon UTC of the solar day; ICU reckons the months in China's time itself.
    bool lunar(const QDate &date, Lunar &out, bool &leap)
    {
        constexpr qint64 unixEpochJulianDay = 2440588;
        const double ms = double(date.toJulianDay() - unixEpochJulianDay) * 86400000.0 + 43200000.0;
        UErrorCode status = U_ZERO_ERROR;
        m_cal->setTime(ms, status);
        // The extended year counts from 2637 BCE; the lunar year is named after the solar one.
        out.year = m_cal->get(UCAL_EXTENDED_YEAR, status) - 2637;
        out.month = m_cal->get(UCAL_MONTH, status) + 1;
        out.day = m_cal->get(UCAL_DATE, status);
        leap = m_cal->get(UCAL_IS_LEAP_MONTH, status) != 0;
        return U_SUCCESS(status);
    }

private:
    std::unique_ptr<icu::Calendar> m_cal;
    bool m_ok = false;
};

struct SweepResult
{
    std::vector<std::string> unexpected;
    std::vector<QDate> known;
    bool icuFailed = false;
};

// Compares the days from..to (inclusive) with ICU.
SweepResult sweep(const QDate &from, const QDate &to)
{
    SweepResult r;
    IcuChinese icu;
    if (!icu.ok()) {
        r.icuFailed = true;
        return r;
    }
    for (QDate d = from; d <= to; d = d.addDays(1)) {
        Lunar theirs;
        bool leap = false;
        if (!icu.lunar(d, theirs, leap)) {
            r.icuFailed = true;
            return r;
        }
        const Lunar ours = lunarOf(d);
        bool same = ours == theirs;
        // A leap month keeps the number of the month it follows; the table must place it
        // where ICU does.
        if (same && leap)
            same = GetLeapMonth(quint16(ours.year)) == ours.month;
        if (same)
            continue;
        if (isKnownDifference(d)) {
            r.known.push_back(d);
            continue;
        }
        std::ostringstream os;
        os << d.toString(Qt::ISODate).toStdString() << ": table " << ours << ", ICU " << theirs
           << (leap ? " (leap)" : "");
        r.unexpected.push_back(os.str());
    }
    return r;
}

// ICU works each day out astronomically (some 45 microseconds a day, under one lock inside
// ICU, so threads would not help): the whole sweep takes two to three seconds.
TEST(CalendarIcu, EveryDayOfTheTableAgreesOutsideTheKnownDifferences)
{
    const SweepResult r = sweep(LunarTable::firstDate(), LunarTable::lastDate());
    ASSERT_FALSE(r.icuFailed) << "ICU's Chinese calendar did not answer";
    for (size_t i = 0; i < r.unexpected.size() && i < 20; ++i)
        ADD_FAILURE() << r.unexpected[i];
    EXPECT_EQ(r.unexpected.size(), 0u) << "days where the table and ICU disagree unexpectedly";
    // The list is exact: every day of each range does differ.
    for (const KnownDifference &k : knownDifferences) {
        const auto n = std::count_if(r.known.begin(), r.known.end(),
                                     [&k](const QDate &d) { return d >= k.from && d <= k.to; });
        EXPECT_EQ(n, k.from.daysTo(k.to) + 1) << k.from.toString(Qt::ISODate).toStdString() << ": " << k.why;
    }
}

} // namespace
