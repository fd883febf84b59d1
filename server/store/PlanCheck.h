#pragma once
// A check for the tests, off in the program: with a file to record to (the server takes it
// from QZORIN_PLAN_CHECK), every statement of the server's own that the store prepares is
// planned once, and each step that reads a whole table that grows with the shop (bills, their
// lines, top-ups, points, members, goods ...) is appended to the file as "table<TAB>statement".
// With a file of a large shop's shape whose statistics were gathered (QZORIN_PLAN_SHAPE), each
// statement is planned there as well: a plan must stay a search once the file has statistics.

#include <QString>
#include <QStringList>

struct sqlite3;

namespace PlanCheck {

// Turns the check on (a file) or off (empty). Call before the first statement.
void recordTo(const QString &file);
// The file recorded to; empty when the check is off.
QString file();
// Plans every noted statement on this file too (read only), under the engine's statistics.
void alsoPlanOn(const QString &shapedFile);
// The tables whose whole reading the check records.
const QStringList &watchedTables();
// The watched tables a plan of `sql` (its steps as EXPLAIN QUERY PLAN words them) reads from
// end to end ("SCAN t", with or without an index that only orders the rows).
QStringList scannedIn(const QString &sql, const QStringList &plan);
// The same for the engine's plan of `sql`; nothing for a text the engine cannot plan.
QStringList scannedTables(sqlite3 *db, const QString &sql);
// Records the scans of `sql` in the check's file; nothing when the check is off.
void note(sqlite3 *db, const QString &sql);

} // namespace PlanCheck
