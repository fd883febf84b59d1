#pragma once
// Reads a till's query (the dialect's SQLite text, its literals bound) far enough to find its
// searches by part of a text over columns that have a trigram index, and adds to each the
// condition that the row is one the index finds. The query's own conditions stay as they are.

#include "server/store/Dialect.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace SearchRewrite {

struct Index
{
    QString table;         // the table searched
    QString index;         // its index's table (FTS5, trigram), the prefix of its triggers' names
    QStringList columns;   // the columns the index holds
};

// The text of a query whose WHERE holds, as one of its AND-ed conditions, `column like
// pattern` or several of them joined by OR, each over an indexed column of one table (or a
// column the WHERE sets equal to one), with the condition that the row is one the index finds
// added: its '?' numbered, the index's queries appended to `literals` as the values of the
// numbers after them. Empty (and `literals` as they were) for any other text, and when a
// pattern has no three characters in a row that are no wildcard, which no index narrows.
QString throughIndexes(const QString &sql, QList<Dialect::Literal> &literals, const SchemaInfo &schema, const QList<Index> &indexes);

} // namespace SearchRewrite
