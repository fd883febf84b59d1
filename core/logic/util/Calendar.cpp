/*
 * Converts solar dates to lunar dates and writes solar dates in Chinese styles. GetLunarDate
 * checks the date and counts its days from solar 1901-01-01 with CalcDateDiff. l_CalcLunarDate
 * handles the 49 days before lunar 1901 directly, then subtracts whole years (LunarYearDays) and
 * months (LunarMonthDays) until the day falls inside one. Year lengths and the span of the table's
 * last day are computed once, on first use, into function-local statics. A year after the table
 * raises in GetLeapMonth before either array is indexed; a year before it returns early.
 */
#include "core/logic/util/Calendar.h"

#include "platform/text/Error.h"
#include "platform/text/TextFormat.h"

#include <array>

// Month lengths and leap months of the lunar years 1901 to 2050, from the widely published
// table of Fung F. Lee and Ricky Yeung (as carried by the lunardate libraries), with the
// later corrections of 1933, 1954, 1956 and 1978, which agree with the ephemeris and the
// Hong Kong Observatory.
const quint16 gLunarMonthDay[150] = {
    0x4AE0, 0xA570, 0x5268, 0xD260, 0xD950, 0x6AA8, 0x56A0, 0x9AD0, 0x4AE8, 0x4AE0,  // 1901-1910
    0xA4D8, 0xA4D0, 0xD250, 0xD528, 0xB540, 0xD6A0, 0x96D0, 0x95B0, 0x49B8, 0x4970,  // 1911-1920
    0xA4B0, 0xB258, 0x6A50, 0x6D40, 0xADA8, 0x2B60, 0x9570, 0x4978, 0x4970, 0x64B0,  // 1921-1930
    0xD4A0, 0xEA50, 0x6D48, 0x5AD0, 0x2B60, 0x9370, 0x92E0, 0xC968, 0xC950, 0xD4A0,  // 1931-1940
    0xDA50, 0xB550, 0x56A0, 0xAAD8, 0x25D0, 0x92D0, 0xC958, 0xA950, 0xB4A8, 0x6CA0,  // 1941-1950
    0xB550, 0x55A8, 0x4DA0, 0xA5B0, 0x52B8, 0x52B0, 0xA950, 0xE950, 0x6AA0, 0xAD50,  // 1951-1960
    0xAB50, 0x4B60, 0xA570, 0xA570, 0x5260, 0xE930, 0xD950, 0x5AA8, 0x56A0, 0x96D0,  // 1961-1970
    0x4AE8, 0x4AD0, 0xA4D0, 0xD268, 0xD250, 0xD528, 0xB540, 0xB6A0, 0x96D0, 0x95B0,  // 1971-1980
    0x49B0, 0xA4B8, 0xA4B0, 0xB258, 0x6A50, 0x6D40, 0xADA0, 0xAB60, 0x9570, 0x4978,  // 1981-1990
    0x4970, 0x64B0, 0x6A50, 0xEA50, 0x6B28, 0x5AC0, 0xAB60, 0x9368, 0x92E0, 0xC960,  // 1991-2000
    0xD4A8, 0xD4A0, 0xDA50, 0x5AA8, 0x56A0, 0xAAD8, 0x25D0, 0x92D0, 0xC958, 0xA950,  // 2001-2010
    0xB4A0, 0xB550, 0xAD50, 0x55A8, 0x4BA0, 0xA5B0, 0x52B8, 0x52B0, 0xA930, 0x74A8,  // 2011-2020
    0x6AA0, 0xAD50, 0x4DA8, 0x4B60, 0xA570, 0xA4E0, 0xD260, 0xE930, 0xD530, 0x5AA0,  // 2021-2030
    0x6B50, 0x96D0, 0x4AE8, 0x4AD0, 0xA4D0, 0xD258, 0xD250, 0xD520, 0xDAA0, 0xB5A0,  // 2031-2040
    0x56D0, 0x4AD8, 0x49B0, 0xA4B8, 0xA4B0, 0xAA50, 0xB528, 0x6D20, 0xADA0, 0x55B0,  // 2041-2050
};

const quint8 gLunarMonth[75] = {
    0x00, 0x50, 0x04, 0x00, 0x20, 0x60, 0x05, 0x00, 0x20, 0x70,  // 1901-1920
    0x05, 0x00, 0x40, 0x02, 0x06, 0x00, 0x50, 0x03, 0x07, 0x00,  // 1921-1940
    0x60, 0x04, 0x00, 0x20, 0x70, 0x05, 0x00, 0x30, 0x80, 0x06,  // 1941-1960
    0x00, 0x40, 0x03, 0x07, 0x00, 0x50, 0x04, 0x08, 0x00, 0x60,  // 1961-1980
    0x04, 0x0A, 0x00, 0x60, 0x05, 0x00, 0x30, 0x80, 0x05, 0x00,  // 1981-2000
    0x40, 0x02, 0x07, 0x00, 0x50, 0x04, 0x09, 0x00, 0x60, 0x04,  // 2001-2020
    0x00, 0x20, 0x60, 0x05, 0x00, 0x30, 0xB0, 0x06, 0x00, 0x50,  // 2021-2040
    0x02, 0x07, 0x00, 0x50, 0x03,                                // 2041-2050
};

namespace {

// Solar 1901-01-01 is lunar 1900-11-11; solar 1901-02-19, 49 days later, is lunar 1901-01-01.
constexpr quint32 FirstNewYearSpan = 49;
constexpr qint64 MsecsPerDay = 86400000;

// Guards GetLeapMonth, the first table read of every in-table lookup, so the index year - 1901
// stays within 0..149.
void requireTableYear(quint16 year)
{
    if (year < LunarTable::FirstYear || year > LunarTable::LastYear)
        throw PlatformError(QStringLiteral("农历年份%1超出农历表的范围（%2至%3年）")
                                .arg(year).arg(LunarTable::FirstYear).arg(LunarTable::LastYear));
}

// The span of the table's last day, 2051-02-10.
quint32 lastSpan()
{
    // Starts at the 49 days up to lunar 1901-01-01, adds all 150 lunar years, and takes one off so
    // the span lands on the last day rather than the day after.
    static const quint32 span = [] {
        quint32 days = FirstNewYearSpan;
        for (int y = LunarTable::FirstYear; y <= LunarTable::LastYear; ++y)
            days += LunarYearDays(quint16(y));
        return days - 1;
    }();
    return span;
}

// In UTC only to keep time-zone look-ups out of the way; only the wall-clock fields count.
QDateTime midnight(const QDate &date) { return QDateTime(date, QTime(0, 0), Qt::UTC); }

// Formats 2 to 6 pad the year to four digits, so only years 1 to 9999 pass; year 0 and negative
// years raise.
void requireValid(const QDate &date)
{
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        throw PlatformError(QStringLiteral("无效的日期"));
}

QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// Replaces each ASCII digit by the character at that digit's index in digits, which must therefore
// hold ten characters; 年, 月 and 日 are kept as they are.
QString chineseDigits(const QString &text, const QString &digits)
{
    QString out = text;
    for (QChar &c : out)
        if (c >= u'0' && c <= u'9')
            c = digits.at(c.unicode() - u'0');
    return out;
}

} // namespace

namespace LunarTable {
QDate firstDate() { return QDate(1901, 1, 1); }
QDate lastDate() { return firstDate().addDays(lastSpan()); }
} // namespace LunarTable

// Two years share one byte, with i = year - 1901 picking byte i / 2: an even i reads the high
// nibble and an odd i the low one. Example: 1903 gives i = 2, the high nibble of byte 1, and 1904
// the low nibble of the same byte.
quint16 GetLeapMonth(quint16 iLunarYear)
{
    requireTableYear(iLunarYear);
    const int i = iLunarYear - LunarTable::FirstYear;
    const quint8 b = gLunarMonth[i / 2];
    return i % 2 == 0 ? b >> 4 : b & 0x0F;
}

// Reads one bit of the year's word per month. Months up to the leap month L sit at bit 16 - m, the
// leap month takes bit 15 - L, and later months move down one to 15 - m. Example with L = 4: month
// 4 is at bit 12, its leap month at bit 11 and month 5 at bit 10.
quint32 LunarMonthDays(quint16 iLunarYear, quint16 iLunarMonth)
{
    // Tested before the month check, so a year before 1901 gives 30 for any month number,
    // including out-of-range ones.
    if (iLunarYear < LunarTable::FirstYear)
        return 30;
    if (iLunarMonth < 1 || iLunarMonth > 12)
        throw PlatformError(QStringLiteral("农历月份%1无效").arg(iLunarMonth));
    const int leap = GetLeapMonth(iLunarYear);
    const quint16 word = gLunarMonthDay[iLunarYear - LunarTable::FirstYear];
    const int bit = (leap == 0 || iLunarMonth <= leap) ? 16 - iLunarMonth : 15 - iLunarMonth;
    quint32 days = (word >> bit) & 1 ? 30 : 29;
    // Only the month the leap follows carries the second length, so one call lets the caller step
    // over both months.
    if (iLunarMonth == leap)
        days |= quint32((word >> (15 - leap)) & 1 ? 30 : 29) << 16;
    return days;
}

namespace {

quint16 sumOfMonths(quint16 year)
{
    quint16 days = 0;
    for (quint16 m = 1; m <= 12; ++m) {
        const quint32 md = LunarMonthDays(year, m);
        days += quint16((md & 0xFFFF) + (md >> 16));
    }
    return days;
}

// Summed once: the conversion walks the years from 1901 on every call.
const std::array<quint16, 150> &tableYearDays()
{
    // The 150 year lengths are summed once and reused by every conversion and by lastSpan.
    static const std::array<quint16, 150> days = [] {
        std::array<quint16, 150> t{};
        for (int i = 0; i < 150; ++i)
            t[i] = sumOfMonths(quint16(LunarTable::FirstYear + i));
        return t;
    }();
    return days;
}

} // namespace

quint16 LunarYearDays(quint16 iLunarYear)
{
    if (iLunarYear >= LunarTable::FirstYear && iLunarYear <= LunarTable::LastYear)
        return tableYearDays()[iLunarYear - LunarTable::FirstYear];
    return sumOfMonths(iLunarYear);   // 360 before the table; raises after it
}

// Example: from 10 Jan 12:00 to 11 Jan 06:00 is 64800000 ms, which gives 0. The reverse order
// gives -64800000, which also gives 0.
int CalcDateDiff(const QDateTime &StartDate, const QDateTime &EndDate)
{
    // Wall-clock arithmetic, as on TDateTime values: no time zone, no daylight saving.
    const qint64 msecs = StartDate.date().daysTo(EndDate.date()) * MsecsPerDay
                         + StartDate.time().msecsTo(EndDate.time());
    return int(msecs / MsecsPerDay);   // C++ division drops the fraction toward zero
}

void l_CalcLunarDate(quint16 &iYear, quint16 &iMonth, quint16 &iDay, quint32 iSpanDays)
{
    // A larger span would carry the year walk past 2050, where LunarYearDays raises.
    if (iSpanDays > lastSpan())
        throw PlatformError(QStringLiteral("日期超出农历表的范围（%1至%2）")
                                .arg(TextFormat::dateText(LunarTable::firstDate()),
                                     TextFormat::dateText(LunarTable::lastDate())));
    // Spans 0 to 18 are lunar 1900-11-11 to 11-29, so the day is span + 11. Spans 19 to 48 are
    // month 12, days 1 to 30; for example, span 19 gives day 1.
    if (iSpanDays <= 18) {
        iYear = 1900;
        iMonth = 11;
        iDay = quint16(iSpanDays + 11);
        return;
    }
    if (iSpanDays < FirstNewYearSpan) {
        iYear = 1900;
        iMonth = 12;
        iDay = quint16(iSpanDays - 18);
        return;
    }

    // rest counts days from lunar 1901-01-01. Span 49 gives rest 0, so nothing is subtracted and
    // the result is lunar 1901-01-01.
    quint32 rest = iSpanDays - FirstNewYearSpan;
    quint16 year = LunarTable::FirstYear;
    // The range check above keeps year within the table.
    for (quint16 days = LunarYearDays(year); rest >= days; days = LunarYearDays(year)) {
        rest -= days;
        ++year;
    }
    quint16 month = 1;
    // Each step takes a month, then its leap month if it has one. rest ends as the zero-based day
    // of the month where the loop stopped.
    for (;;) {
        const quint32 md = LunarMonthDays(year, month);
        if (rest < (md & 0xFFFF))
            break;
        rest -= md & 0xFFFF;
        const quint32 leapDays = md >> 16;
        if (leapDays != 0) {
            if (rest < leapDays)
                break;   // inside the leap month, which keeps the number of this month
            rest -= leapDays;
        }
        ++month;
    }
    iYear = year;
    iMonth = month;
    iDay = quint16(rest + 1);
}

// The start is midnight and the date is on or after it, so the span is the whole-day difference
// and never negative; the cast to quint32 keeps it intact.
void GetLunarDate(const QDateTime &InDate, quint16 &iLunarYear, quint16 &iLunarMonth, quint16 &iLunarDay)
{
    requireValid(InDate.date());
    // Checked on the date itself: a time of day on the eve of the table's first day would
    // otherwise truncate to span 0.
    if (InDate.date() < LunarTable::firstDate() || InDate.date() > LunarTable::lastDate())
        throw PlatformError(QStringLiteral("日期%1超出农历表的范围（%2至%3）")
                                .arg(TextFormat::dateText(InDate.date()),
                                     TextFormat::dateText(LunarTable::firstDate()),
                                     TextFormat::dateText(LunarTable::lastDate())));
    const int span = CalcDateDiff(midnight(LunarTable::firstDate()), InDate);
    l_CalcLunarDate(iLunarYear, iLunarMonth, iLunarDay, quint32(span));
}

void GetLunarDate(const QDate &InDate, quint16 &iLunarYear, quint16 &iLunarMonth, quint16 &iLunarDay)
{
    GetLunarDate(midnight(InDate), iLunarYear, iLunarMonth, iLunarDay);
}

QString FormatDate(const QDateTime &Date, int Format)
{
    return FormatDate(Date.date(), Format);
}

// The month is padded to two digits but the day is not. For example, 2024-03-05 gives "2024-03-5"
// in format 2 and "2024年03月5日" in format 4.
QString FormatDate(const QDate &Date, int Format)
{
    requireValid(Date);
    const QString year = QStringLiteral("%1").arg(Date.year(), 4, 10, QLatin1Char('0'));
    const QString month = twoDigits(Date.month());
    const QString day = QString::number(Date.day());
    const QString chinese = year + u'年' + month + u'月' + day + u'日';
    switch (Format) {
    case 1: {
        quint16 y = 0, m = 0, d = 0;
        GetLunarDate(Date, y, m, d);
        return twoDigits(m) + u'-' + twoDigits(d);
    }
    case 2:
        return year + u'-' + month + u'-' + day;
    case 3:
        return year + u'/' + month + u'/' + day;
    case 4:
        return chinese;
    case 5:
        return chineseDigits(chinese, DateNums[0]);
    case 6:
        return chineseDigits(chinese, DateNums[1]);
    default:
        return QString();
    }
}
