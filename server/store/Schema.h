#pragma once
// The database as the till's SQL text and the typed methods expect it. Column types keep
// SQLite's affinity and tell the packet builder the field type:
//   VARCHAR(n) -> String of n bytes, TEXT -> Memo, INTEGER -> Integer, SMALLINT -> SmallInt,
//   BIT -> Boolean, MONEY -> Currency, FLOAT -> Float, BLOB -> Blob.
// Ids, card numbers, dates and times are VARCHAR (dates compare as text).

#include <QString>
#include <QStringList>

#include <vector>

namespace Schema {

// Version written into a new database; later releases migrate older files up to it.
int version();
// Every CREATE TABLE / CREATE INDEX / CREATE TRIGGER of a new database, in order.
const QStringList &createStatements();
// The built-in rows of a new database (operator "admin", walk-in member "88888888", the
// one-row settings tables), as INSERT statements.
const QStringList &seedStatements();

// One table as a new database has it: what the upgrade compares an older file with.
struct TableDefinition
{
    QString name;
    QString create;          // the CREATE TABLE text
    QStringList columns;     // each column's definition as in the CREATE TABLE, in order
    QStringList indexes;     // CREATE INDEX texts
    QStringList triggers;    // CREATE TRIGGER texts
    bool serverOwn = false;  // kept by the server for itself: the till's SQL text never writes it
};
// Every table of the current version, in the order of createStatements().
const std::vector<TableDefinition> &tableDefinitions();
// The name of the column a column definition declares (its first word).
QString columnName(const QString &columnDefinition);
// One of the tables the server keeps for itself (any case of the name).
bool isServerTable(const QString &name);

// The store's mark of the operators' passwords that an older program kept in clear. It is
// made the first time a password is checked on a file, not with the tables above: its rows
// are what the file held in clear at that moment, which a clear text written since never
// joins.
const QString &clearPasswordTable();

} // namespace Schema
