#pragma once
// The server's store: one SQLite connection, the schema, the dialect and transactions.
// Only this class knows that the database is SQLite; the methods talk to it.

#include "server/Dialect.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <memory>

struct sqlite3;
struct sqlite3_stmt;

class StoreError : public std::runtime_error
{
public:
    explicit StoreError(const QString &m) : std::runtime_error(m.toStdString()), m_message(m) {}
    const QString &message() const { return m_message; }

private:
    QString m_message;
};

class Store
{
public:
    // Opens (and creates when new) the database file. Throws StoreError.
    explicit Store(const QString &path);
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // Creates the schema and the built-in rows in a new database, or checks the version of
    // an existing one. Returns the version found before (0 for a new file).
    // adminPasswordHash goes into the new "admin" row.
    int ensureSchema(const QString &adminPasswordHash);
    int schemaVersion();

    // --- the till's SQL text (SQL Server dialect) ---
    // One SELECT; the rows as a data packet. Throws StoreError with a clear reason.
    QByteArray clientQuery(const QString &sqlServerText);
    // One statement; returns the rows changed.
    int clientExec(const QString &sqlServerText);

    // --- the server's own SQL (SQLite dialect, bound parameters) ---
    QByteArray query(const QString &sql, const QVariantList &args = {});
    int exec(const QString &sql, const QVariantList &args = {});
    // First column of the first row, or an invalid QVariant when no row.
    QVariant scalar(const QString &sql, const QVariantList &args = {});
    QList<QVariantList> rows(const QString &sql, const QVariantList &args = {});
    qint64 lastInsertId() const;

    // BEGIN IMMEDIATE ... COMMIT (a savepoint when a transaction is open already); rolled
    // back when the guard dies uncommitted.
    class Transaction
    {
    public:
        explicit Transaction(Store &s);
        ~Transaction();
        void commit();

    private:
        Store &m_store;
        bool m_nested;
        bool m_done = false;
    };
    // False also after the engine rolled an open transaction back by itself (an interrupt).
    bool inTransaction() const;

    // Safe from any thread: the statement running on this connection stops with an error.
    void interrupt();

    sqlite3 *handle() const { return m_db; }
    const SchemaInfo &schema() const { return m_schema; }
    void reloadSchema();
    // Tells every store of this process that the schema changed (the upgrade): each one
    // reloads its view before it runs the till's next text.
    static void announceSchemaChange();

private:
    sqlite3_stmt *prepareCached(const QString &key, const QString &sql);
    sqlite3_stmt *prepareOwn(const QString &sql, const QVariantList &args);
    QByteArray packetFrom(sqlite3_stmt *st, const QString &what);
    [[noreturn]] void fail(const QString &what, int rc);

    void followSchemaChanges();

    sqlite3 *m_db = nullptr;
    int m_schemaGeneration = 0;
    SchemaInfo m_schema;
    QHash<QString, sqlite3_stmt *> m_cache;   // till text -> prepared statement
    QHash<QString, sqlite3_stmt *> m_own;     // server SQL -> prepared statement
    bool m_clientSql = false;                 // the authorizer limits the till's text
};
