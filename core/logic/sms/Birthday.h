#pragma once
// The birthday greeting pass (U_Public_Birthday.cpp): it runs on its own worker thread
// beside the user interface, with the quiet forms of the gateway and of the SMS send.

#include <QDate>
#include <QList>
#include <QString>

// The birthday greeting pass over today's window (or `today`'s, for tests).
void Send_Hysr();
void Send_Hysr(const QDate &today);
// Starts one pass on the worker thread; false (and nothing started) while one runs.
bool StartBirthdayPass(const QDate &today = QDate());
bool BirthdayPassRunning();
int BirthdayPassesStarted();                 // since the program started
bool WaitForBirthdayPass(int timeoutMs);     // true when no pass runs any more
// Pause after each send (5000 ms; tests set a few ms).
void SetBirthdaySpacing(int ms);
// A member whose greeting the gateway refused is not tried again the same day in this run
// (every content check arms the timer again); this forgets those members.
void ForgetBirthdayAttempts();

// The pass's query texts.
namespace BirthdayQuery {
struct Range
{
    QString from, to;   // "mm-dd", both ends included
    bool operator==(const Range &) const = default;
};
// The days today .. today + days as "mm-dd" ranges, split where the texts fall back (the
// year end; in the lunar calendar also a leap month). None for a negative number of days.
QList<Range> solarRanges(const QDate &today, int days);
QList<Range> lunarRanges(const QDate &today, int days);   // raises PlatformError outside the table
// "((M_Birthday>='a' and M_Birthday<='b') or ...)": a birthday in any of the ranges.
QString rangeCondition(const QList<Range> &ranges);
// Members with a solar birthday in the solar ranges or a lunar birthday in the lunar ones,
// not greeted in `year`. Empty when there is no window.
QString selectText(const QList<Range> &solar, const QList<Range> &lunar, int year);
QString markText(const QString &M_id, int year);
} // namespace BirthdayQuery
