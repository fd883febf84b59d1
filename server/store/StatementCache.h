#pragma once
// Prepared statements of one connection by their text, the least recently used one going
// when the cache is full (the others stay prepared).

#include <QHash>
#include <QString>

struct sqlite3_stmt;

class StatementCache
{
public:
    explicit StatementCache(int capacity) : m_capacity(capacity) {}
    ~StatementCache() { clear(); }
    StatementCache(const StatementCache &) = delete;
    StatementCache &operator=(const StatementCache &) = delete;

    // nullptr when the text is not cached; a found statement counts as used now.
    sqlite3_stmt *find(const QString &sql);
    // Takes the statement over; finalizes the least recently used one when full.
    void insert(const QString &sql, sqlite3_stmt *st);
    void remove(const QString &sql);
    // Hands the statement over without finalizing it (nullptr when not cached).
    sqlite3_stmt *take(const QString &sql);
    void clear();
    int size() const { return int(m_entries.size()); }
    bool contains(const QString &sql) const { return m_entries.contains(sql); }

private:
    struct Entry
    {
        sqlite3_stmt *st;
        quint64 used;
    };
    QHash<QString, Entry> m_entries;
    quint64 m_clock = 0;
    int m_capacity;
};
