#include "server/store/TillAccess.h"

#include <QHash>
#include <QSet>

namespace {

// One table the till's windows write with SQL text, and how.
struct TillTable
{
    bool insert = false;
    bool remove = false;
    bool updateAny = false;    // a settings or notes table: every column
    QSet<QString> columns;     // otherwise the columns an update may set (lower case)
};

// Every write the till's text makes, by table (lower case). Anything else is refused: a
// member's balances, points, uses, level and card, the bills and their lines, the top-ups,
// points and exchange records, stock and cost, the card types' figures, the categories and
// units, the operation log.
const QHash<QString, TillTable> &tillTables()
{
    static const QHash<QString, TillTable> tables = {
        // the settings windows and the start-up's own settings rows
        {QStringLiteral("sys_setup"), {false, false, true, {}}},
        {QStringLiteral("integral"), {true, false, true, {}}},       // the points settings (a first row too)
        {QStringLiteral("sms_sys"), {false, false, true, {}}},       // the SMS centre
        // notes and logs of the till's own
        {QStringLiteral("m_remind"), {true, true, true, {}}},        // reminders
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

bool readableBeforeSignOn(const QString &table, const QString &column)
{
    static const QSet<QString> settings = {QStringLiteral("sys_setup"), QStringLiteral("integral"), QStringLiteral("sms_sys")};
    static const QSet<QString> operatorList = {QStringLiteral("id"), QStringLiteral("u_name"), QStringLiteral("c_id"),
                                               QStringLiteral("c_name")};
    const QString t = table.toLower();
    if (settings.contains(t))
        return true;
    return t == QLatin1String("users") && operatorList.contains(column.toLower());
}

} // namespace TillAccess
