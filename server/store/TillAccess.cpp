#include "server/store/TillAccess.h"

#include <QHash>
#include <QSet>

namespace {

// One table the till's windows write with SQL text, and how.
struct TillTable
{
    bool insert = false;
    bool remove = false;
    bool updateAny = false;    // a notes table: every column
    QSet<QString> columns;     // otherwise the columns an update may set (lower case)
    bool byRight = false;      // each write also needs the operator's right (writeNeedsRight)
};

// Every write the till's text makes, by table (lower case). Anything else is refused: a
// member's balances, points, uses, level and card, the bills and their lines, the top-ups,
// points and exchange records, stock and cost, the card types' figures, the categories and
// units, the operation log, and the settings the server works out figures from (Sys_Setup,
// Integral) or that hold the shop's accounts (SMS_SYS): those have a typed method per
// settings window, with its right and its bounds.
const QHash<QString, TillTable> &tillTables()
{
    static const QHash<QString, TillTable> tables = {
        // notes and logs of the till's own
        {QStringLiteral("m_remind"), {true, true, true, {}, true}},  // reminders, by the reminder windows' rights
        {QStringLiteral("sms_record"), {true, true, false, {}}},     // each SMS sent; the SMS centre clears it
        {QStringLiteral("tel_record"), {true, false, false, {}}},    // each incoming call
        // the lists that delete a row the server's methods made, and switch what is no figure
        {QStringLiteral("goods"), {false, true, false, {QStringLiteral("g_state")}}},      // the schema keeps used goods
        {QStringLiteral("member"), {false, false, false, {QStringLiteral("srsms_zt")}}},  // the birthday greeting's year
    };
    return tables;
}

QString refused(const QString &what)
{
    return QStringLiteral("不允许直接修改 %1，请使用相应的功能").arg(what);
}

} // namespace

namespace TillAccess {

QString writeRefusal(Write write, const QString &table, const QString &column)
{
    const auto it = tillTables().constFind(table.toLower());
    if (it == tillTables().constEnd())
        return refused(table);
    switch (write) {
    case Write::Insert:
        return it->insert ? QString() : refused(table);
    case Write::Delete:
        return it->remove ? QString() : refused(table);
    case Write::Update:
        return it->updateAny || it->columns.contains(column.toLower()) ? QString() : refused(table + u'.' + column);
    }
    return refused(table);
}

bool writeNeedsRight(const QString &table)
{
    const auto it = tillTables().constFind(table.toLower());
    return it != tillTables().constEnd() && it->byRight;
}

QString refusalWithoutRight(const QString &table) { return refused(table); }

bool readableBeforeSignOn(const QString &table, const QString &column)
{
    static const QSet<QString> settings = {QStringLiteral("sys_setup"), QStringLiteral("integral"), QStringLiteral("sms_sys")};
    static const QSet<QString> operatorList = {QStringLiteral("id"), QStringLiteral("u_name"), QStringLiteral("c_id"),
                                               QStringLiteral("c_name")};
    const QString t = table.toLower();
    // The IC card key is read once an operator has signed on: cards are read only then.
    if (t == QLatin1String("sys_setup") && column.compare(QLatin1String("IC_MM"), Qt::CaseInsensitive) == 0)
        return false;
    if (settings.contains(t))
        return true;
    return t == QLatin1String("users") && operatorList.contains(column.toLower());
}

} // namespace TillAccess
