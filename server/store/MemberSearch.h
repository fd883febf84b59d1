#pragma once
// The indexes of the texts the till searches by any part (LIKE '%text%'): the members' card
// numbers, names, shorthands, phones, ID numbers, addresses, notes and second card numbers,
// and the goods' codes, names, shorthands and bar codes. Each is every trigram of those
// columns with its place (SQLite's FTS5 with the trigram tokenizer), kept by triggers on its
// table in the transaction of every write. The till's text stays as it is; the store adds to a search it
// recognises the condition that the row is one the index finds, and keeps the till's own
// condition, so the rows and their order are those of the plain search.

#include "server/store/Dialect.h"

#include <QString>

class Store;
struct sqlite3;

namespace MemberSearch {

// Whether this engine has FTS5 with the trigram tokenizer.
bool available();
// Makes the indexes and their triggers when missing or not as defined (then filled from the
// rows), in a transaction of its own or a savepoint of the caller's. Returns whether it
// changed anything; false also where the engine has no index of this kind.
bool ensure(Store &store);
// Whether searches can go through the indexes: the engine has them and the file holds them as
// defined (a file another program changed keeps its plain searches until they are made again).
bool usable(Store &store);
// An index's table or one of the engine's tables under it.
bool isIndexTable(const QString &table);
// One of the triggers that keep the indexes.
bool isIndexTrigger(const char *name);
// Whether a write of `table` is the indexes' own: an index's table written by its triggers,
// the tables under it written by the engine's index (`inner` is the trigger, if any).
bool isIndexWrite(const QString &table, const char *inner);
// The text of a search through the indexes (SearchRewrite::throughIndexes).
QString throughIndex(const QString &sql, QList<Dialect::Literal> &literals, const SchemaInfo &schema);

} // namespace MemberSearch
