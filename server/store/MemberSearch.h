#pragma once
// The index of the members' card numbers, names, shorthands and phones for the till's search
// by any part of them (LIKE '%text%'): every trigram of those columns (SQLite's FTS5 with the
// trigram tokenizer), kept by triggers on Member in the transaction of every member write. The
// till's text stays as it is; the store runs a search it recognises through the index and
// checks the till's own condition on each row found, so the rows and their order are those of
// the plain search.

#include "server/store/Dialect.h"

#include <QString>

class Store;
struct sqlite3;

namespace MemberSearch {

// Whether this engine has FTS5 with the trigram tokenizer.
bool available();
// Makes the index and its triggers when missing or not as defined (then filled from the
// members), in a transaction of its own or a savepoint of the caller's. Returns whether it
// changed anything; false also where the engine has no index of this kind.
bool ensure(Store &store);
// The index's table and the engine's tables under it: written by the triggers only.
bool isIndexTable(const QString &table);
// One of the triggers that keep the index.
bool isIndexTrigger(const char *name);
// The rewritten text of a search by parts of the indexed columns (select columns from Member
// where column like ? or ...), run through the index; empty for any other text, and for a
// pattern without three characters in a row that are no wildcard, which no index narrows.
QString throughIndex(const QString &sql, const QList<Dialect::Literal> &literals);

} // namespace MemberSearch
