// Typed methods that clear and upgrade the database.
//
// ClearDatabase(A1, AbDatetime, AeDatetime, ACzy) results:
//    0  done (one row in the operation log)
//   -1  refused: only the operator signed on as "admin" on this connection may clear; the
//       ACzy the till sends is not trusted for that
//   -2  refused: an unknown mode, or for mode 3 dates that are not "yyyy-mm-dd" or a range
//       that ends before it starts
// A failure of the database itself rolls everything back and is raised with its reason.
//
// Update_Data brings an older file up to the tables of server/Schema.cpp: missing tables
// are created, missing columns added with their defaults (a table whose missing column
// cannot be added in place, such as a key, is rebuilt with its rows copied), missing or
// changed indexes and triggers made again, and schema_version set. Rows are kept, nothing
// is dropped that the definitions do not name, and a run on an up-to-date file changes
// nothing (not even the log).

#include "platform/rpc/Values.h"
#include "platform/text/TextFormat.h"
#include "server/Methods.h"
#include "server/Schema.h"

#include <QDate>
#include <QRegularExpression>
#include <QSet>

namespace {

enum ClearResult { Cleared = 0, NotAdmin = -1, BadArguments = -2 };
enum ClearMode { Initialise = 1, ResetPoints = 2, ClearRecords = 3 };

const QString AdminName = QStringLiteral("admin");

// The business records of a date range: each table with the column holding its time.
struct DatedRecords
{
    const char *table;
    const char *timeColumn;
};
const DatedRecords RecordTables[] = {
    {"M_Money", "Money_DateTime"},     {"M_Integral", "Date_Time"}, {"ExchangeGoods", "Date_Time"},
    {"SMS_Record", "Date_Time"},       {"Tel_Record", "Date_Time"},
};

QDate parseDay(const QString &text)
{
    return text.size() == 10 ? QDate::fromString(text, QStringLiteral("yyyy-MM-dd")) : QDate();
}

void initialise(Store &s)
{
    // The administrator keeps the password it signed on with.
    const QVariant adminPass = s.scalar(QStringLiteral("SELECT U_Pass FROM Users WHERE U_Name = ? COLLATE BINARY"), {AdminName});
    QStringList names;
    for (const Schema::TableDefinition &d : Schema::tableDefinitions()) {
        s.exec(QStringLiteral("DELETE FROM %1").arg(d.name));
        names << u'\'' + d.name + u'\'';
    }
    if (s.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name='sqlite_sequence'")).toInt() > 0)
        s.exec(QStringLiteral("DELETE FROM sqlite_sequence WHERE name IN (%1)").arg(names.join(u',')));
    for (const QString &seed : Schema::seedStatements())
        s.exec(seed);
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
    s.exec(QStringLiteral("DELETE FROM StockChange WHERE (Date_Time >= ?1 AND Date_Time < ?2) "
                          "OR Consume_id IN (SELECT Consume_id FROM M_Consume WHERE Date_Time >= ?1 AND Date_Time < ?2)"),
           range);
    s.exec(QStringLiteral("DELETE FROM M_Consume WHERE Date_Time >= ?1 AND Date_Time < ?2"), range);
    for (const DatedRecords &r : RecordTables)
        s.exec(QStringLiteral("DELETE FROM %1 WHERE %2 >= ?1 AND %2 < ?2").arg(QLatin1String(r.table), QLatin1String(r.timeColumn)),
               range);
}

QCborValue clearDatabase(ServerContext &ctx, QCborArray &p)
{
    if (ctx.operatorName != AdminName)
        return NotAdmin;
    const int mode = int(p[0].toInteger(0));
    const QDate from = parseDay(RpcValue::toText(p[1]));
    const QDate to = parseDay(RpcValue::toText(p[2]));
    if (mode < Initialise || mode > ClearRecords)
        return BadArguments;
    if (mode == ClearRecords && (!from.isValid() || !to.isValid() || to < from))
        return BadArguments;

    Store::Transaction t(ctx.store);
    switch (mode) {
    case Initialise:
        initialise(ctx.store);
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
    t.commit();
    return Cleared;
}

// --- the upgrade ---

QString simplified(const QString &sql) { return sql.simplified(); }

QString objectName(const QString &createSql)
{
    static const QRegularExpression name(QStringLiteral(R"(^CREATE\s+(?:UNIQUE\s+)?(?:INDEX|TRIGGER)\s+(\w+))"),
                                         QRegularExpression::CaseInsensitiveOption);
    return name.match(createSql).captured(1);
}

class Upgrade
{
public:
    explicit Upgrade(Store &s) : m_s(s) {}

    int run()
    {
        for (const Schema::TableDefinition &d : Schema::tableDefinitions()) {
            if (!tableExists(d.name))
                create(d.create);
            else
                addMissingColumns(d);
        }
        for (const Schema::TableDefinition &d : Schema::tableDefinitions()) {
            for (const QString &index : d.indexes)
                ensureObject(QStringLiteral("index"), index);
            for (const QString &trigger : d.triggers)
                ensureObject(QStringLiteral("trigger"), trigger);
        }
        setVersion();
        return m_changes;
    }

private:
    bool tableExists(const QString &name)
    {
        return m_s.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name = ? COLLATE NOCASE"), {name}).toInt() > 0;
    }

    void create(const QString &sql)
    {
        m_s.exec(sql);
        ++m_changes;
    }

    QStringList existingColumns(const QString &table)
    {
        QStringList names;
        for (const QVariantList &row : m_s.rows(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table}))
            names << row[0].toString().toLower();
        return names;
    }

    // SQLite adds a column in place unless it is a key or NOT NULL without a default.
    static bool addableInPlace(const QString &definition)
    {
        const QString d = definition.toUpper();
        if (d.contains(QLatin1String("PRIMARY KEY")) || d.contains(QLatin1String("UNIQUE")))
            return false;
        return !d.contains(QLatin1String("NOT NULL")) || d.contains(QLatin1String("DEFAULT"));
    }

    void addMissingColumns(const Schema::TableDefinition &d)
    {
        const QStringList have = existingColumns(d.name);
        QStringList missing;
        for (const QString &column : d.columns) {
            if (!have.contains(Schema::columnName(column).toLower()))
                missing << column;
        }
        if (missing.isEmpty())
            return;
        for (const QString &column : missing) {
            if (!addableInPlace(column)) {
                rebuild(d, have);
                return;
            }
        }
        for (const QString &column : missing) {
            m_s.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(d.name, column));
            ++m_changes;
        }
    }

    // The table made again from its definition with the rows of the columns both have; its
    // indexes and triggers go with the old table and are made again afterwards.
    void rebuild(const Schema::TableDefinition &d, const QStringList &have)
    {
        const QString temp = d.name + QStringLiteral("_upgrade");
        QString create = d.create;
        create.replace(QRegularExpression(QStringLiteral(R"(^CREATE TABLE\s+\w+)")), QStringLiteral("CREATE TABLE ") + temp);
        m_s.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(temp));
        m_s.exec(create);
        QStringList common;
        for (const QString &column : d.columns) {
            const QString name = Schema::columnName(column);
            if (have.contains(name.toLower()))
                common << name;
        }
        const QString list = common.join(u',');
        m_s.exec(QStringLiteral("INSERT INTO %1 (%2) SELECT %2 FROM %3").arg(temp, list, d.name));
        m_s.exec(QStringLiteral("DROP TABLE %1").arg(d.name));
        m_s.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(temp, d.name));
        ++m_changes;
    }

    // An index or trigger missing, or present with another text, is made from its definition.
    void ensureObject(const QString &type, const QString &sql)
    {
        const QString name = objectName(sql);
        const QList<QVariantList> found = m_s.rows(
            QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = ? AND name = ? COLLATE NOCASE"), {type, name});
        if (!found.isEmpty()) {
            if (simplified(found[0][1].toString()) == simplified(sql))
                return;
            m_s.exec(QStringLiteral("DROP %1 %2").arg(type.toUpper(), found[0][0].toString()));
        }
        create(sql);
    }

    void setVersion()
    {
        m_s.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL)"));
        const QList<QVariantList> rows = m_s.rows(QStringLiteral("SELECT version FROM schema_version"));
        if (rows.size() == 1 && rows[0][0].toInt() == Schema::version())
            return;
        m_s.exec(QStringLiteral("DELETE FROM schema_version"));
        m_s.exec(QStringLiteral("INSERT INTO schema_version (version) VALUES (?)"), {Schema::version()});
        ++m_changes;
    }

    Store &m_s;
    int m_changes = 0;
};

void updateData(ServerContext &ctx)
{
    const int found = ctx.store.schemaVersion();
    if (found > Schema::version())
        throw StoreError(QStringLiteral("数据库版本(%1)比服务器程序(%2)新，请升级服务器程序").arg(found).arg(Schema::version()));
    int changes = 0;
    {
        Store::Transaction t(ctx.store);
        changes = Upgrade(ctx.store).run();
        if (changes > 0)
            LogWork(ctx, QStringLiteral("升级数据库：%1 处更新").arg(changes));
        t.commit();
    }
    Store::announceSchemaChange();
    ctx.store.reloadSchema();
}

} // namespace

void registerMaintenanceMethods(MethodTable &t)
{
    t.implement(QStringLiteral("ClearDatabase"), clearDatabase);
    t.implement(QStringLiteral("Update_Data"), [](ServerContext &c, QCborArray &p) -> QCborValue {
        return withResultStr(p, [&] { updateData(c); });
    });
}
