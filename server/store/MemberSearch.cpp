#include "server/store/MemberSearch.h"

#include "server/store/Store.h"

#include <QDebug>
#include <QRegularExpression>

#include <sqlite3.h>

namespace {

const QStringList &indexedColumns()
{
    static const QStringList columns{QStringLiteral("M_id"), QStringLiteral("M_Name"), QStringLiteral("M_Shorthand"),
                                     QStringLiteral("M_Tel")};
    return columns;
}

const QString Table = QStringLiteral("Member_search");

QString createTable()
{
    // detail=none: the trigrams without their positions (a fifth of the size); a longer text
    // then finds the rows holding all its trigrams, and the till's condition decides.
    return QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2, tokenize='trigram', detail=none)")
        .arg(Table, indexedColumns().join(QStringLiteral(", ")));
}

QString values(const QString &row)
{
    QStringList v{row + QStringLiteral(".rowid")};
    for (const QString &c : indexedColumns())
        v << row + u'.' + c;
    return v.join(QStringLiteral(", "));
}

QString insertRow(const QString &row)
{
    return QStringLiteral("DELETE FROM %1 WHERE rowid = %2.rowid; INSERT INTO %1 (rowid, %3) VALUES (%4);")
        .arg(Table, row, indexedColumns().join(QStringLiteral(", ")), values(row));
}

QStringList triggers()
{
    QStringList changed{QStringLiteral("OLD.rowid IS NOT NEW.rowid")};
    for (const QString &c : indexedColumns())
        changed << QStringLiteral("OLD.%1 IS NOT NEW.%1 COLLATE BINARY").arg(c);
    // A row that REPLACE removes fires no delete trigger: the insert drops whatever the index
    // still holds under the new row's rowid, and a rowid no member has finds nothing.
    return {
        QStringLiteral("CREATE TRIGGER Member_search_ins AFTER INSERT ON Member BEGIN %1 END").arg(insertRow(QStringLiteral("NEW"))),
        QStringLiteral("CREATE TRIGGER Member_search_upd AFTER UPDATE ON Member WHEN %1 BEGIN "
                       "DELETE FROM %2 WHERE rowid = OLD.rowid; %3 END")
            .arg(changed.join(QStringLiteral(" OR ")), Table, insertRow(QStringLiteral("NEW"))),
        QStringLiteral("CREATE TRIGGER Member_search_del AFTER DELETE ON Member BEGIN DELETE FROM %1 WHERE rowid = OLD.rowid; END")
            .arg(Table),
    };
}

QString definedSql(Store &s, const QString &name)
{
    return s.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"), {name}).toString().simplified();
}

// Characters in the longest run that holds no wildcard.
int longestPlainRun(const QString &pattern)
{
    int best = 0, run = 0;
    for (const char32_t c : pattern.toUcs4()) {
        run = (c == U'%' || c == U'_') ? 0 : run + 1;
        best = std::max(best, run);
    }
    return best;
}

} // namespace

namespace MemberSearch {

bool available()
{
    return sqlite3_libversion_number() >= 3034000 && sqlite3_compileoption_used("ENABLE_FTS5");
}

bool ensure(Store &s)
{
    if (!available())
        return false;
    const QStringList wanted = triggers();
    bool current = definedSql(s, Table) == createTable().simplified();
    for (const QString &t : wanted)
        current = current && definedSql(s, t.section(u' ', 2, 2)) == t.simplified();
    if (current)
        return false;
    Store::Transaction t(s);
    for (const QString &trigger : wanted)
        s.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(trigger.section(u' ', 2, 2)));
    s.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(Table));
    s.exec(createTable());
    s.exec(QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT %3 FROM Member")
               .arg(Table, indexedColumns().join(QStringLiteral(", ")), values(QStringLiteral("Member"))));
    for (const QString &trigger : wanted)
        s.exec(trigger);
    t.commit();
    s.reloadSchema();
    return true;
}

bool isIndexTable(const QString &table)
{
    return table.startsWith(Table, Qt::CaseInsensitive);
}

bool isIndexTrigger(const char *name)
{
    return name && (qstrcmp(name, "Member_search_ins") == 0 || qstrcmp(name, "Member_search_upd") == 0
                    || qstrcmp(name, "Member_search_del") == 0);
}

QString throughIndex(const QString &sql, const QList<Dialect::Literal> &literals)
{
    static const QRegularExpression search(
        QStringLiteral(R"(^\s*(select\s+[\w\s,*]+?\s+from\s+Member)\s+where\s+(\w+\s+like\s+\?(?:\s+or\s+\w+\s+like\s+\?)*)\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression term(QStringLiteral(R"((\w+)\s+like\s+\?)"), QRegularExpression::CaseInsensitiveOption);
    if (literals.isEmpty() || !sql.contains(QLatin1String("like"), Qt::CaseInsensitive))
        return QString();
    const QRegularExpressionMatch m = search.match(sql);
    if (!m.hasMatch())
        return QString();
    QStringList conditions, found;
    int n = 0;
    for (auto it = term.globalMatch(m.capturedView(2)); it.hasNext(); ++n) {
        const QString column = it.next().captured(1);
        if (n >= literals.size() || literals[n].type != Dialect::Literal::Type::Text
            || !indexedColumns().contains(column, Qt::CaseInsensitive) || longestPlainRun(literals[n].text) < 3)
            return QString();
        conditions << QStringLiteral("%1 like ?%2").arg(column).arg(n + 1);
        found << QStringLiteral("select rowid from %1 where %2 like ?%3").arg(Table, column).arg(n + 1);
    }
    if (n != literals.size())
        return QString();
    return QStringLiteral("%1 where (%2) and Member.rowid in (%3)")
        .arg(m.captured(1), conditions.join(QStringLiteral(" or ")), found.join(QStringLiteral(" union ")));
}

} // namespace MemberSearch
