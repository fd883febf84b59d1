#pragma once
// The database as the till's SQL text and the typed methods expect it. Column types keep
// SQLite's affinity and tell the packet builder the field type:
//   VARCHAR(n) -> String of n bytes, TEXT -> Memo, INTEGER -> Integer, SMALLINT -> SmallInt,
//   BIT -> Boolean, MONEY -> Currency, FLOAT -> Float, BLOB -> Blob.
// Ids, card numbers, dates and times are VARCHAR (dates compare as text).

#include <QStringList>

namespace Schema {

// Version written into a new database; later releases migrate older files up to it.
int version();
// Every CREATE TABLE / CREATE INDEX / CREATE TRIGGER of a new database, in order.
const QStringList &createStatements();
// The built-in rows of a new database (operator "admin", walk-in member "88888888", the
// one-row settings tables), as INSERT statements.
const QStringList &seedStatements();

} // namespace Schema
