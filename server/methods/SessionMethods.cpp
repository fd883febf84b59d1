// The daily member update run by every till at start, before its operator signs on: it takes
// no input and decides everything itself, so any till may run it.
//
// At every run, offers whose last day has passed end: a goods special (Price_State, with
// Special_offer) whose Date_Time2 lies before today, and the double points period of the
// points settings (Diploid) whose DateTime2 does. Both are conditional updates that find
// nothing left to do once done.
//
// Once a day, a member card whose expiry date End_Data ("yyyy-mm-dd", '' = never) lies
// before today is disabled (M_State 1), as choosing "禁用" in the member editor would. The
// cashier refuses sales and returns to a disabled member, so an expired card can no longer
// be spent from; its balance, points and history stay as they are, and an operator can
// enable it again (with a new expiry date) in the editor. A card that expires today is
// still good today. Only usable members (M_State 0) are touched, never the built-in walk-in
// member, and an End_Data that is not a date leaves its member alone. Each run writes one
// line to the operation log with the number of members disabled. Until it has run, every
// method that spends from a card refuses an expired one by the same test (CardStateOf).
//
// The members' part runs at most once per calendar day of the server, whatever the number
// of tills: the date of the last run is kept in Daily_Task, and it is checked and set in the
// method's one transaction with the update (the write lock taken at its first statement), so
// two tills starting at once serialise on the write lock and the second finds today's date
// already there.

#include "platform/text/TextFormat.h"
#include "server/methods/Methods.h"

#include <QDate>
#include <QDateTime>

namespace {

const QString DailyMemberTask = QStringLiteral("Update_Dqhy");

void endExpiredOffers(Store &s, const QString &today)
{
    s.exec(QStringLiteral("UPDATE Goods SET Price_State = 0, Special_offer = 0 WHERE Price_State = 1 AND Date_Time2 < ?"), {today});
    s.exec(QStringLiteral("UPDATE Integral SET Diploid = 0 WHERE Diploid = 1 AND DateTime2 < ?"), {today});
}

void runDailyMemberUpdate(ServerContext &c)
{
    Store &s = c.store;
    const QString today = TextFormat::dateText(QDate::currentDate());
    endExpiredOffers(s, today);
    if (s.scalar(QStringLiteral("SELECT Run_Date FROM Daily_Task WHERE Task = ?"), {DailyMemberTask}).toString() == today)
        return;
    // A text that begins with a date is before today exactly when that date is: the whole
    // text compares as its index orders it.
    const int disabled = s.exec(QStringLiteral(
        "UPDATE Member SET M_State = 1 "
        "WHERE M_State = 0 AND M_id <> '%1' AND %2 AND End_Data < ?")
        .arg(WalkIn, Store::startsWithDate(QStringLiteral("End_Data"))),
        {today});
    s.replaceRow(QStringLiteral("Daily_Task"), {QStringLiteral("Task"), QStringLiteral("Run_Date")}, {DailyMemberTask, today});
    LogWork(c, QStringLiteral("每日会员更新：%1 个到期会员已禁用").arg(disabled));
}

} // namespace

void registerSessionMethods(MethodTable &t)
{
    t.add<MethodList::Update_Dqhy>(
        MethodWork::Change, MethodRight::beforeSignOn(),
        [](ServerContext &c, auto &p) -> QCborValue {
            return withResultStr(p, [&] {
                runDailyMemberUpdate(c);
                // A till's start is a quiet moment of the day.
                c.store.keepStatisticsCurrent();
            });
        });
}
