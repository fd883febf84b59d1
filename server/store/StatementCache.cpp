/*
 * Holds prepared statements keyed by their SQL text, stamping each insert and lookup from a rising
 * counter so that a full cache finalizes the entry with the smallest stamp. insert, remove and
 * clear finalize what they drop, while take hands a statement out unfinalized.
 */
#include "server/store/StatementCache.h"

#include <sqlite3.h>

sqlite3_stmt *StatementCache::find(const QString &sql)
{
    const auto it = m_entries.find(sql);
    if (it == m_entries.end())
        return nullptr;
    it->used = ++m_clock;
    return it->st;
}

void StatementCache::insert(const QString &sql, sqlite3_stmt *st)
{
    // The same text inserted again finalizes its earlier statement first.
    remove(sql);
    if (m_entries.size() >= m_capacity) {
        auto oldest = m_entries.begin();
        // A linear scan for the oldest: with stamps 3, 7 and 5, the entry stamped 3 goes.
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->used < oldest->used)
                oldest = it;
        }
        sqlite3_finalize(oldest->st);
        m_entries.erase(oldest);
    }
    m_entries.insert(sql, {st, ++m_clock});
}

void StatementCache::remove(const QString &sql)
{
    const auto it = m_entries.find(sql);
    if (it == m_entries.end())
        return;
    sqlite3_finalize(it->st);
    m_entries.erase(it);
}

sqlite3_stmt *StatementCache::take(const QString &sql)
{
    const auto it = m_entries.find(sql);
    if (it == m_entries.end())
        return nullptr;
    sqlite3_stmt *st = it->st;
    // Erased without finalizing: the caller now owns the statement.
    m_entries.erase(it);
    return st;
}

void StatementCache::clear()
{
    for (const Entry &e : std::as_const(m_entries))
        sqlite3_finalize(e.st);
    m_entries.clear();
}
