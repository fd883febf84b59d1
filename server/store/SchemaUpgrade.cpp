#include "server/store/SchemaUpgrade.h"

#include "server/store/Dialect.h"
#include "server/store/Schema.h"
#include "server/store/Store.h"

#include <QRegularExpression>

namespace {

QString objectName(const QString &createSql)
{
    static const QRegularExpression name(QStringLiteral(R"(^CREATE\s+(?:UNIQUE\s+)?(?:INDEX|TRIGGER)\s+(\w+))"),
                                         QRegularExpression::CaseInsensitiveOption);
    return name.match(createSql).captured(1);
}

QString quotedName(const QString &name)
{
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// A declared type as the file holds it, when it is a plain one ("VARCHAR(50)", "MONEY");
// anything else leaves the column without a type, which keeps every value as it is.
QString plainType(const QString &type)
{
    static const QRegularExpression plain(QStringLiteral(R"(^[A-Za-z_][A-Za-z_ ]*(\(\s*[+-]?\d+\s*(,\s*[+-]?\d+\s*)?\))?$)"));
    return plain.match(type).hasMatch() ? type : QString();
}

struct Column
{
    QString name;
    QString type;
};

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

    QList<Column> existingColumns(const QString &table)
    {
        QList<Column> columns;
        for (const QVariantList &row : m_s.rows(QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), {table}))
            columns << Column{row[0].toString(), row[1].toString()};
        return columns;
    }
    static bool hasColumn(const QList<Column> &columns, const QString &name)
    {
        return std::any_of(columns.begin(), columns.end(),
                           [&](const Column &c) { return c.name.compare(name, Qt::CaseInsensitive) == 0; });
    }
    static bool defines(const Schema::TableDefinition &d, const QString &name)
    {
        return std::any_of(d.columns.begin(), d.columns.end(), [&](const QString &column) {
            return Schema::columnName(column).compare(name, Qt::CaseInsensitive) == 0;
        });
    }

    // SQLite adds a column in place unless it is a key or NOT NULL without a default.
    static bool addableInPlace(const QString &definition)
    {
        const QString d = definition.toUpper();
        if (d.contains(QLatin1String("PRIMARY KEY")) || d.contains(QLatin1String("UNIQUE")))
            return false;
        return !d.contains(QLatin1String("NOT NULL")) || d.contains(QLatin1String("DEFAULT"));
    }

    // A text column that the definitions make wider than the file holds it (a width raised
    // by a later release); SQLite cannot change a column's type in place.
    static bool widened(const QList<Column> &have, const QString &definition)
    {
        const QString name = Schema::columnName(definition);
        const int now = SchemaInfo::declaredTextWidth(definition.mid(name.size()));
        return now > 0 && std::any_of(have.begin(), have.end(), [&](const Column &c) {
            const int was = SchemaInfo::declaredTextWidth(c.type);
            return c.name.compare(name, Qt::CaseInsensitive) == 0 && was > 0 && was < now;
        });
    }

    void addMissingColumns(const Schema::TableDefinition &d)
    {
        const QList<Column> have = existingColumns(d.name);
        QStringList missing;
        for (const QString &column : d.columns) {
            if (widened(have, column)) {
                rebuild(d, have);
                return;
            }
            if (!hasColumn(have, Schema::columnName(column)))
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

    // The table made again from its definition with the rows of the columns both have; a
    // column the definitions do not name goes along with its declared type, so that no value
    // is lost. Its indexes and triggers go with the old table and are made again afterwards.
    void rebuild(const Schema::TableDefinition &d, const QList<Column> &have)
    {
        const QString temp = d.name + QStringLiteral("_upgrade");
        QString create = d.create;
        create.replace(QRegularExpression(QStringLiteral(R"(^CREATE TABLE\s+\w+)")), QStringLiteral("CREATE TABLE ") + temp);
        m_s.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(temp));
        m_s.exec(create);
        QStringList common;
        for (const QString &column : d.columns) {
            const QString name = Schema::columnName(column);
            if (hasColumn(have, name))
                common << name;
        }
        for (const Column &extra : have) {
            if (defines(d, extra.name))
                continue;
            m_s.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(temp, quotedName(extra.name), plainType(extra.type)));
            common << quotedName(extra.name);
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
            if (found[0][1].toString().simplified() == sql.simplified())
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

} // namespace

namespace Schema {

void refuseNewerVersion(int found)
{
    if (found > version())
        throw StoreError(QStringLiteral("数据库版本(%1)比服务器程序(%2)新，请升级服务器程序").arg(found).arg(version()));
}

int upgrade(Store &store)
{
    refuseNewerVersion(store.schemaVersion());
    return Upgrade(store).run();
}

} // namespace Schema
