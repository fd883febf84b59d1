// Typed methods that clear and upgrade the database, and empty the operation log.
//
// ClearDatabase(A1, AbDatetime, AeDatetime, ACzy) results:
//    0  done (one row in the operation log)
//   -1  refused: only the operator signed on as "admin" on this connection may clear; the
//       ACzy the till sends is not trusted for that
//   -2  refused: an unknown mode, or for mode 3 dates that are not "yyyy-mm-dd" or a range
//       that ends before it starts
// A failure of the database itself rolls everything back and is raised with its reason.
//
// Update_Data brings an older file up to the tables of the store's schema, in one
// transaction with its line in the operation log; a run on an up-to-date file changes
// nothing (not even the log).
//
// Delete_Log_Work(&Result_Str) empties the operation log (查看日志's 清空) and writes the
// one row that says who did: the log is the server's, and the till's SQL text cannot touch
// it. 0 when done.

#include "platform/rpc/Values.h"
#include "platform/text/TextFormat.h"
#include "server/methods/Methods.h"
#include "rules/Names.h"

#include <QDate>

namespace {

enum ClearResult { Cleared = 0, NotAdmin = -1, BadArguments = -2 };
enum ClearMode { Initialise = 1, ResetPoints = 2, ClearRecords = 3 };

const QString AdminName = QString::fromUtf16(Names::Admin);

// The business records of a date range: each table with the column holding its time.
struct DatedRecords
{
    const char *table;
    const char *timeColumn;
};
const DatedRecords RecordTables[] = {
    {"M_Money", "Money_DateTime"},     {"M_Integral", "Date_Time"}, {"ExchangeGoods", "Date_Time"},
    {"SMS_Record", "Date_Time"},       {"Tel_Record", "Date_Time"}, {"M_Transfer", "Transfer_DateTime"},
};

QDate parseDay(const QString &text)
{
    return text.size() == 10 ? QDate::fromString(text, QStringLiteral("yyyy-MM-dd")) : QDate();
}

void initialise(Store &s)
{
    // The administrator keeps the password it signed on with.
    const QVariant adminPass = s.scalar(QStringLiteral("SELECT U_Pass FROM Users WHERE U_Name = ? COLLATE BINARY"), {AdminName});
    s.resetToNewDatabase();
    s.exec(QStringLiteral("UPDATE Users SET U_Pass = ? WHERE U_Name = ?"), {adminPass.isValid() ? adminPass : QVariant(QString()), AdminName});
}

void resetPoints(Store &s)
{
    s.exec(QStringLiteral("UPDATE Member SET M_Integral = 0, M_Consume = 0"));
}

// Times are "yyyy-mm-dd hh:mm:ss" texts: the range is [from, the day after `to`).
void clearRecords(Store &s, const QDate &from, const QDate &to)
{
    const QVariantList range{TextFormat::dateText(from), TextFormat::dateText(to.addDays(1))};
    // A bill's lines go with it even when a line carries another time.
    s.exec(QStringLiteral("DELETE FROM StockChange WHERE (Date_Time >= ? AND Date_Time < ?) "
                          "OR Consume_id IN (SELECT Consume_id FROM M_Consume WHERE Date_Time >= ? AND Date_Time < ?)"),
           range + range);
    s.exec(QStringLiteral("DELETE FROM M_Consume WHERE Date_Time >= ? AND Date_Time < ?"), range);
    for (const DatedRecords &r : RecordTables)
        s.exec(QStringLiteral("DELETE FROM %1 WHERE %2 >= ? AND %2 < ?").arg(QLatin1String(r.table), QLatin1String(r.timeColumn)),
               range);
}

QCborValue clearDatabase(ServerContext &ctx, MethodArgs<MethodList::ClearDatabase> &p)
{
    if (ctx.operatorName != AdminName)
        return NotAdmin;
    const int mode = int(rawArg<"A1">(p).toInteger(0));
    const QDate from = parseDay(arg<"AbDatetime">(p));
    const QDate to = parseDay(arg<"AeDatetime">(p));
    if (mode < Initialise || mode > ClearRecords)
        return BadArguments;
    if (mode == ClearRecords && (!from.isValid() || !to.isValid() || to < from))
        return BadArguments;

    switch (mode) {
    case Initialise:
        initialise(ctx.store);
        // Every other operator is gone; admin goes on as the row it is now.
        ctx.operatorsChanged = true;
        ctx.operatorId = ctx.store.scalar(QStringLiteral("SELECT id FROM Users WHERE U_Name = ? COLLATE BINARY"), {AdminName}).toString();
        LogWork(ctx, QStringLiteral("清除数据库：初始化数据库"));
        break;
    case ResetPoints:
        resetPoints(ctx.store);
        LogWork(ctx, QStringLiteral("清除数据库：清除会员积分和累计消费"));
        break;
    default:
        clearRecords(ctx.store, from, to);
        LogWork(ctx, QStringLiteral("清除数据库：清除营业记录 %1 至 %2").arg(TextFormat::dateText(from), TextFormat::dateText(to)));
    }
    return Cleared;
}

void deleteLogWork(ServerContext &ctx)
{
    ctx.store.exec(QStringLiteral("DELETE FROM Log_Work"));
    LogWork(ctx, QStringLiteral("清空操作日志"));
}

void updateData(ServerContext &ctx)
{
    const int changes = ctx.store.upgradeSchema();
    if (changes > 0) {
        ctx.operatorsChanged = true;   // the operators' table may have been rebuilt
        LogWork(ctx, QStringLiteral("升级数据库：%1 处更新").arg(changes));
    }
}

} // namespace

void registerMaintenanceMethods(MethodTable &t)
{
    // Clearing checks its right inside, with an answer of its own; the upgrade needs none.
    t.add<MethodList::ClearDatabase>(MethodWork::Change, MethodRight::ownCheck(), clearDatabase);
    t.add<MethodList::Update_Data>(
        MethodWork::Change, MethodRight::signedOn(),
        [](ServerContext &c, auto &p) -> QCborValue {
            return withResultStr(p, [&] { updateData(c); });
        });
    // 删除日志 of the log window.
    t.add<MethodList::Delete_Log_Work>(
        MethodWork::Change, MethodRight::anyOf({Rights::Sys_Setup::DeleteLog}),
        [](ServerContext &c, auto &p) -> QCborValue {
            return withResultStr(p, [&] { deleteLogWork(c); });
        });
}
