/*
 * Keeps a trigram FTS5 index beside Member and beside Goods, and tells the store which tables and
 * writes belong to those indexes. indexes() is the one list every function reads. createTable()
 * and triggers() build the exact texts that isCurrent() compares with sqlite_master, so editing a
 * definition here makes the stored one stale, and ensure() then rebuilds it through make() in one
 * transaction. usable() is the lighter check for searches, and throughIndex() hands the list to
 * SearchRewrite.
 */
#include "server/store/MemberSearch.h"

#include "server/store/SearchRewrite.h"
#include "server/store/Store.h"

#include <sqlite3.h>

namespace {

using IndexDefinition = SearchRewrite::Index;

const QList<IndexDefinition> &indexes()
{
    // Static, so the pointers that ensure() collects into this list stay valid for the whole
    // process.
    static const QList<IndexDefinition> all{
        {QStringLiteral("Member"), QStringLiteral("Member_search"),
         {QStringLiteral("M_id"), QStringLiteral("M_Name"), QStringLiteral("M_Shorthand"), QStringLiteral("M_Tel"),
          QStringLiteral("M_Credentials"), QStringLiteral("M_Address"), QStringLiteral("M_Bz"), QStringLiteral("Use_ID")}},
        {QStringLiteral("Goods"), QStringLiteral("Goods_search"),
         {QStringLiteral("G_id"), QStringLiteral("G_Name"), QStringLiteral("G_Shorthand"), QStringLiteral("G_TM")}},
    };
    return all;
}

QString createTable(const IndexDefinition &d)
{
    // Each trigram with its places (detail=full): a search's text is then a phrase that finds
    // the rows holding it in one column, not every row holding its trigrams somewhere, and the
    // rows the till's condition reads again are few. No column sizes: nothing ranks by them.
    return QStringLiteral("CREATE VIRTUAL TABLE %1 USING fts5(%2, tokenize='trigram', columnsize=0)")
        .arg(d.index, d.columns.join(QStringLiteral(", ")));
}

// For row "NEW" and Goods this gives NEW.rowid, NEW.G_id, NEW.G_Name, NEW.G_Shorthand, NEW.G_TM,
// in the order createTable() declares.
QString values(const IndexDefinition &d, const QString &row)
{
    QStringList v{row + QStringLiteral(".rowid")};
    for (const QString &c : d.columns)
        v << row + u'.' + c;
    return v.join(QStringLiteral(", "));
}

QString insertRow(const IndexDefinition &d, const QString &row)
{
    return QStringLiteral("DELETE FROM %1 WHERE rowid = %2.rowid; INSERT INTO %1 (rowid, %3) VALUES (%4);")
        .arg(d.index, row, d.columns.join(QStringLiteral(", ")), values(d, row));
}

QStringList triggers(const IndexDefinition &d)
{
    // COLLATE BINARY makes a change of letter case alone count as a change, which the columns'
    // NOCASE collation would compare as equal. When the rowid changes, the old rowid's index row
    // is dropped before insertRow writes the new one.
    QStringList changed{QStringLiteral("OLD.rowid IS NOT NEW.rowid")};
    for (const QString &c : d.columns)
        changed << QStringLiteral("OLD.%1 IS NOT NEW.%1 COLLATE BINARY").arg(c);
    // A row that REPLACE removes fires no delete trigger: the insert drops whatever the index
    // still holds under the new row's rowid, and a rowid no row has finds nothing.
    return {
        QStringLiteral("CREATE TRIGGER %1_ins AFTER INSERT ON %2 BEGIN %3 END").arg(d.index, d.table, insertRow(d, QStringLiteral("NEW"))),
        QStringLiteral("CREATE TRIGGER %1_upd AFTER UPDATE ON %2 WHEN %3 BEGIN "
                       "DELETE FROM %1 WHERE rowid = OLD.rowid; %4 END")
            .arg(d.index, d.table, changed.join(QStringLiteral(" OR ")), insertRow(d, QStringLiteral("NEW"))),
        QStringLiteral("CREATE TRIGGER %1_del AFTER DELETE ON %2 BEGIN DELETE FROM %1 WHERE rowid = OLD.rowid; END")
            .arg(d.index, d.table),
    };
}

QString definedSql(Store &s, const QString &name)
{
    return s.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = ?"), {name}).toString().simplified();
}

// Compares whitespace-collapsed texts. A name missing from sqlite_master reads as an empty text
// and never matches. section(u' ', 2, 2) takes the third word of "CREATE TRIGGER Member_search_ins
// AFTER ...", which is the trigger's name.
bool isCurrent(Store &s, const IndexDefinition &d)
{
    if (definedSql(s, d.index) != createTable(d).simplified())
        return false;
    for (const QString &t : triggers(d)) {
        if (definedSql(s, t.section(u' ', 2, 2)) != t.simplified())
            return false;
    }
    return true;
}

// The old triggers and table go first. The new table is filled from every row with the same
// rowids, and the triggers come back only after that fill.
void make(Store &s, const IndexDefinition &d)
{
    const QStringList wanted = triggers(d);
    for (const QString &trigger : wanted)
        s.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(trigger.section(u' ', 2, 2)));
    s.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(d.index));
    s.exec(createTable(d));
    s.exec(QStringLiteral("INSERT INTO %1 (rowid, %2) SELECT %3 FROM %4")
               .arg(d.index, d.columns.join(QStringLiteral(", ")), values(d, d.table), d.table));
    // Filled in one go, the index is many segments; a search reads each of them per trigram.
    s.exec(QStringLiteral("INSERT INTO %1 (%1) VALUES ('optimize')").arg(d.index));
    for (const QString &trigger : wanted)
        s.exec(trigger);
}

} // namespace

namespace MemberSearch {

bool available()
{
    // 3.34.0 is encoded as 3034000 and is the first release with the trigram tokenizer; FTS5 must
    // also be compiled in.
    return sqlite3_libversion_number() >= 3034000 && sqlite3_compileoption_used("ENABLE_FTS5");
}

// When nothing is stale, this returns false without opening a transaction. Otherwise only the
// stale indexes are rebuilt, and the schema is reloaded so the new tables are known.
bool ensure(Store &s)
{
    if (!available())
        return false;
    QList<const IndexDefinition *> stale;
    for (const IndexDefinition &d : indexes()) {
        if (!isCurrent(s, d))
            stale << &d;
    }
    if (stale.isEmpty())
        return false;
    Store::Transaction t(s);
    for (const IndexDefinition *d : stale)
        make(s, *d);
    t.commit();
    s.reloadSchema();
    return true;
}

bool usable(Store &s)
{
    // Only the index tables' texts are checked, not their triggers.
    return available() && std::all_of(indexes().begin(), indexes().end(), [&](const IndexDefinition &d) {
        return definedSql(s, d.index) == createTable(d).simplified();
    });
}

bool isIndexTable(const QString &table)
{
    // This is a prefix match, so the engine's shadow tables named after an index, such as
    // Member_search_data, count as index tables too.
    return std::any_of(indexes().begin(), indexes().end(),
                       [&](const IndexDefinition &d) { return table.startsWith(d.index, Qt::CaseInsensitive); });
}

bool isIndexTrigger(const char *name)
{
    if (!name)
        return false;
    const QString n = QString::fromUtf8(name);
    return std::any_of(indexes().begin(), indexes().end(), [&](const IndexDefinition &d) {
        for (const char *suffix : {"_ins", "_upd", "_del"}) {
            if (n.compare(d.index + QLatin1String(suffix), Qt::CaseInsensitive) == 0)
                return true;
        }
        return false;
    });
}

// Any write made by one of the index triggers counts, and so does a write of a shadow table. A
// write of an index table itself made outside its triggers does not count.
bool isIndexWrite(const QString &table, const char *inner)
{
    if (!isIndexTable(table))
        return false;
    if (isIndexTrigger(inner))
        return true;
    return std::none_of(indexes().begin(), indexes().end(),
                        [&](const IndexDefinition &d) { return table.compare(d.index, Qt::CaseInsensitive) == 0; });
}

QString throughIndex(const QString &sql, QList<Dialect::Literal> &literals, const SchemaInfo &schema)
{
    return SearchRewrite::throughIndexes(sql, literals, schema, indexes());
}

} // namespace MemberSearch
