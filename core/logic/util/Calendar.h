#pragma once
// Calendar: solar dates to the Chinese lunar month and day, from a fixed table of the lunar
// years 1901 to 2050, and solar dates written in a few Chinese styles.
//
// Nothing here reads the system locale or time zone: a date-time is taken as the wall-clock
// date and time it holds, as a TDateTime was.
//
// The table covers solar 1901-01-01 (lunar 1900-11-11) to 2051-02-10 (the last day of lunar
// 2050). Lunar routines given a date or year outside it raise PlatformError; they never read
// past the table's end.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

// One word per lunar year 1901..2050 (index = year - 1901). From bit 15 down, one bit per
// month in calendar order, the leap month right after the month it follows; 1 = 30 days,
// 0 = 29 days. The bits below the last month's are 0.
extern const quint16 gLunarMonthDay[150];
// The leap month of each lunar year, a nibble each: year 1901 + 2i in the high nibble of
// byte i, 1902 + 2i in the low nibble. 0 = none; L = the leap month follows month L.
extern const quint8 gLunarMonth[75];

// Digit sets of formats 5 and 6; the hour and minute names are kept with them.
inline const QString DateNums[2] = {QStringLiteral("○一二三四五六七八九"),
                                    QStringLiteral("零壹贰叁肆伍陆柒捌玖")};
inline const QString Hours = QStringLiteral("子丑寅卯辰巳午未申酉戌亥");
inline const QString Mins = QStringLiteral("一二三四五六七八");

namespace LunarTable {
constexpr int FirstYear = 1901;
constexpr int LastYear = 2050;
QDate firstDate();   // 1901-01-01
QDate lastDate();    // 2051-02-10
} // namespace LunarTable

// Format 1: lunar "mm-dd" (a leap month shows the number of the month it follows; raises
// PlatformError outside the table). 2: "yyyy-mm-d". 3: "yyyy/mm/d". 4: "yyyy年mm月d日".
// 5 and 6: format 4 with the digits of DateNums[0] / DateNums[1]. Formats 2 to 6 take any
// date from year 1 to 9999. Any other Format gives an empty text. An invalid date raises.
QString FormatDate(const QDateTime &Date, int Format);
QString FormatDate(const QDate &Date, int Format);

// The lunar year, month and day of a solar date; the time of day plays no part.
void GetLunarDate(const QDateTime &InDate, quint16 &iLunarYear, quint16 &iLunarMonth, quint16 &iLunarDay);
void GetLunarDate(const QDate &InDate, quint16 &iLunarYear, quint16 &iLunarMonth, quint16 &iLunarDay);

// 0, or the month that the year's leap month follows. Years 1901..2050 only.
quint16 GetLeapMonth(quint16 iLunarYear);
// Low 16 bits: the days of month iLunarMonth (1..12); high 16 bits: the days of the leap
// month that follows it, or 0. Any year before 1901 gives 30 (no leap month).
quint32 LunarMonthDays(quint16 iLunarYear, quint16 iLunarMonth);
// Days of the lunar year, leap month included (360 for any year before 1901).
quint16 LunarYearDays(quint16 iLunarYear);
// EndDate - StartDate in days, the fraction dropped toward zero.
int CalcDateDiff(const QDateTime &StartDate, const QDateTime &EndDate);
// The lunar date iSpanDays days after solar 1901-01-01.
void l_CalcLunarDate(quint16 &iYear, quint16 &iMonth, quint16 &iDay, quint32 iSpanDays);
