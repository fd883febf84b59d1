#pragma once
// The server's store: one SQLite connection, the schema, the dialect and transactions.
// Only this folder knows that the database is SQLite; the methods talk to this class, in
// SQL that any database runs, and ask it for what only SQLite spells its own way.

#include "server/store/Dialect.h"
#include "server/store/StatementCache.h"
#include "server/store/TillAccess.h"
#include "server/store/WriteGate.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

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

// Limits on one statement of the till's SQL text (the server's settings).
struct TillSqlLimits
{
    int readSeconds = 120;                      // a query
    int writeSeconds = 3;                       // a write holds every other till's writes
    qint64 resultBytes = 512LL * 1024 * 1024;   // the data packet of one query
};

// Memory of each connection (the server's settings): its page cache, and how much of the
// file it reads through a memory map instead of copying pages (shared by every connection and
// the system's file cache). The defaults fit a till PC.
// How the writers of one file take turns (the server's settings): how long a write waits for
// its turn before it is refused, and whether commits share their sync to the disk (each still
// answered only once it is on the disk).
struct WriteTurns
{
    int waitSeconds = 30;
    bool groupCommit = true;
};

struct StoreMemory
{
    int cacheMegabytes = 16;
    int mapMegabytes = 256;
};

class Store
{
public:
    // Which files may become a new database: a missing one always; an empty file, or a SQLite
    // file without this system's tables, only when a new database was asked for.
    enum class NewDatabase { IfMissing, Allowed };

    // Opens the database file; a missing one is created, readable by its owner only. An empty
    // file is refused unless newDatabase allows it, and so is a file that is no database.
    // Every connection writes its commits through to the disk before they count as done.
    // Throws StoreError naming the file and what to do.
    explicit Store(const QString &path, NewDatabase newDatabase = NewDatabase::IfMissing);
    ~Store();
    Store(const Store &) = delete;
    Store &operator=(const Store &) = delete;

    // What the start-up found and did.
    struct SchemaState
    {
        enum Kind { Created, Upgraded, Current } kind;
        int versionBefore;   // 0 when the file held no version
        int changes;         // of the upgrade
    };
    // Makes the file the server's database, in one transaction: a new database (the schema and
    // the built-in rows, adminPasswordHash in the "admin" row) where one may be made; a file of
    // an earlier release, with or without its version, brought to the current schema keeping
    // its rows; a current one left as it is, but for the server's own tables that a file from
    // before them lacks (without them no till could sign on, not even to run the upgrade).
    // Anything else is refused and left unchanged. The file and its journals are made readable
    // by the server's user only.
    SchemaState ensureSchema(const QString &adminPasswordHash);
    // As above with the hash made only when a new database needs it: a start on an existing
    // file does not pay for hashing a password it does not use.
    SchemaState ensureSchema(const std::function<QString()> &adminPasswordHash);
    int schemaVersion();
    // Gathers the statistics the planner lacks or that went stale (also when the store closes).
    void keepStatisticsCurrent();
    // Brings an older file up to the schema in one transaction (a savepoint of the caller's);
    // returns the number of changes (0 leaves the file as it was). Every store of the process
    // takes the new schema once the outermost transaction is committed.
    int upgradeSchema();
    // Every table of the schema emptied and its numbering started again, then the built-in
    // rows of a new database, inside the caller's transaction.
    void resetToNewDatabase();

    // --- the till's SQL text (SQL Server dialect) ---
    // The till's text reaches the data, never the engine: it may read the tables (not the
    // operators' password hashes) and write the settings and notes its windows write
    // (TillAccess: never a balance, a bill, a ledger, stock or the operation log, the
    // operators, their rights or what the server keeps for itself); no change of the tables'
    // structure, no transaction, no engine settings or files, only the functions the till's
    // texts use. Each statement stops at its time limit, a query also at its result size,
    // with nothing changed.
    // Whose text it is: before its operator signs on, a connection reads only what the
    // start-up and the login window need.
    enum class TillStage { BeforeSignOn, SignedOn };
    // One SELECT; the rows as a data packet. Throws StoreError with a clear reason.
    QByteArray clientQuery(const QString &sqlServerText, TillStage stage = TillStage::SignedOn);
    // Asked, once the statement is prepared, about each write it makes that needs the
    // operator's right (TillAccess::writeNeedsRight): empty lets it run, a text refuses it.
    using TillWriteRight = std::function<QString(TillAccess::Write write, const QString &table)>;
    // One statement; returns the rows changed. Without `writeRight` a write that needs a
    // right is refused. A statement that makes such a write is prepared afresh every time, so
    // that each run is judged by the rights as they are then.
    int clientExec(const QString &sqlServerText, const TillWriteRight &writeRight = {});
    // The till's texts held prepared: texts that differ in the values of their conditions
    // only (the lookups of different cards) share one.
    int cachedStatements() const { return m_cache.size(); }
    // Set once at start, before the first store opens.
    static void setTillSqlLimits(const TillSqlLimits &limits);
    // Told the size of every data packet while its rows are read; it throws (a PlatformError,
    // with a clear text) to stop the query: the server's memory budget across connections.
    static void setPacketGrowth(void (*grew)(qint64 bytes));
    // Whether the last statement of the till's SQL text was stopped by its time limit.
    bool tillSqlTimedOut() const { return m_timedOut; }
    static TillSqlLimits tillSqlLimits();
    static void setMemory(const StoreMemory &memory);
    static void setWriteTurns(const WriteTurns &turns);

    // Operators' passwords an older program kept in clear: the rows are marked the first
    // time a password is checked on this file, so that a clear text written since is never
    // taken for a password. Forget the mark in the transaction that replaces it by a hash.
    bool passwordKeptInClear(const QString &userId);
    void forgetPasswordKeptInClear(const QString &userId);

    // --- the server's own SQL (SQLite dialect, bound parameters) ---
    // Once the server has asked for it at start, a write runs only inside a Transaction of its
    // store: one outside stops the program (it would be committed alone, without its turn,
    // whatever the method does next). Tools and tests that fill a file directly leave it off.
    static void setWritesOnlyInTransactions(bool on);
    QByteArray query(const QString &sql, const QVariantList &args = {});
    int exec(const QString &sql, const QVariantList &args = {});
    // First column of the first row, or an invalid QVariant when no row.
    QVariant scalar(const QString &sql, const QVariantList &args = {});
    QList<QVariantList> rows(const QString &sql, const QVariantList &args = {});
    // What a query's packet began with, read while its rows are: how many rows it has and the
    // cells `columns` of its first (empty without a row). A method that goes on from the first
    // row then needs no second statement for it.
    struct QueryHead
    {
        std::vector<int> columns;
        qint64 rows = 0;
        QVariantList first;
    };
    QByteArray query(const QString &sql, const QVariantList &args, QueryHead &head);
    qint64 lastInsertId() const;
    // Writes one row of the server's own SQL: a row with the same key (the primary key or a
    // unique index) is replaced. The table and columns are the server's names, never input.
    int replaceRow(const QString &table, const QStringList &columns, const QVariantList &values);
    // A condition of the server's own SQL: the column's text begins with a date "yyyy-mm-dd".
    static QString startsWithDate(const QString &column);

    // BEGIN IMMEDIATE ... COMMIT (a savepoint when a transaction is open already); rolled
    // back when the guard dies uncommitted. Begun at once, or at the first statement the
    // store runs after it: what comes before (a password's hash, checks of the input) then
    // holds up no other till's writes, and a refusal before any statement costs no lock.
    // The outermost one waits for the file's write turn (WriteGate) first, and its statements
    // run on the connection the process's turns share (see lendWriter); one that has not
    // had it within WriteTurns::waitSeconds is refused with a clear text. With limitSeconds,
    // a transaction still open that long after it began stops at its next statement (or in
    // the one running) and is rolled back whole. commit() returns once the commit is on the
    // disk.
    class Transaction
    {
    public:
        enum class Begin { Now, AtFirstStatement };
        explicit Transaction(Store &s, Begin when = Begin::Now, int limitSeconds = 0);
        ~Transaction();
        Transaction(const Transaction &) = delete;
        Transaction &operator=(const Transaction &) = delete;
        void commit();

    private:
        friend class Store;
        void begin();
        // The outermost one ends: the turn let go.
        void ended();

        Store &m_store;
        WriteTurn m_turn;
        int m_limitSeconds = 0;
        bool m_nested = false;
        bool m_begun = false;
        bool m_done = false;
        bool m_deferredSync = false;   // commits without waiting for the disk; synced with others after
    };
    // False also after the engine rolled an open transaction back by itself (an interrupt).
    bool inTransaction() const;

    // Several reads that see the file as it was at the first of them, and take the file's
    // read lock once for all: a deferred BEGIN (never the write lock), ended with the guard.
    // Inside a transaction already, the reads are that one's. Only for reads: a write inside
    // it would go without its write turn.
    class ReadSnapshot
    {
    public:
        explicit ReadSnapshot(Store &s);
        ~ReadSnapshot();
        ReadSnapshot(const ReadSnapshot &) = delete;
        ReadSnapshot &operator=(const ReadSnapshot &) = delete;

    private:
        Store &m_store;
        bool m_own = false;
    };

    // Safe from any thread: the statement running on this connection stops with an error.
    void interrupt();
    // An interrupt meant for a call that has ended is not carried to the next one (a store
    // lent by the pool before sign-on goes on to another connection).
    void clearInterrupt() { m_interrupted = false; }
    // The peer (an operator on an address) whose turns this connection's writes take: the
    // connections of one peer share its turns (WriteGate).
    void setWritePeer(const QString &peer) { m_writePeer = peer; }

    const SchemaInfo &schema() const { return m_schema; }
    void reloadSchema();
    // Tells every store of this process that the schema changed (the upgrade): each one
    // reloads its view before it runs the till's next text.
    static void announceSchemaChange();

private:
    class TillRun;

    // Finalizes every statement and closes the connection (first gathering statistics, when
    // the store closes after use).
    void closeConnection(bool keepStatistics = false);

    // Every statement starts here: a transaction waiting for its first statement begins.
    void statementStarts();
    // A Transaction of this store has begun and the engine has not rolled it back (or the
    // server did not ask for writes only inside one).
    bool insideWriteTransaction() const;
    void makeServerTables();
    bool tableExists(const QString &name);

    sqlite3_stmt *prepareCached(const QString &sql);
    sqlite3_stmt *prepareOwn(const QString &sql, const QVariantList &args);
    // With `writeRight`, a statement whose writes need a right is judged by it and handed
    // over uncached (*oneOff true: the caller finalizes it).
    sqlite3_stmt *prepareTill(const QString &text, bool queryOnly, TillStage stage = TillStage::SignedOn,
                              const TillWriteRight *writeRight = nullptr, bool *oneOff = nullptr);
    // A till's query (run set) stops at the result size limit.
    QByteArray packetFrom(sqlite3_stmt *st, const QString &what, TillRun *run = nullptr, QueryHead *head = nullptr);
    [[noreturn]] void fail(const QString &what, int rc);

    void followSchemaChanges();
    bool schemaChanged();
    void configureForTillSql();
    void installWidthChecks();
    void dropWidthChecksBefore(const QString &sql);
    void removeWidthChecks();
    int schemaCookie();
    static int authorize(void *self, int action, const char *a1, const char *a2, const char *db, const char *inner);
    int authorizeTill(int action, const char *a1, const char *a2, const char *db, const char *inner);
    static int progress(void *self);
    // The file's write turn for a till statement that writes outside any transaction.
    WriteTurn takeWriteTurn();
    // A limited transaction past its time: this statement and every further one fail.
    void refuseAfterWriteDeadline();
    [[noreturn]] void failWriteTimeLimit();
    bool logIsWal();
    void syncCommitsItself();
    // The file's map: never taken by the write connection; a store's own takes it again for a
    // till's query after a write of its own.
    void readWithoutMap();
    void readWithMap();
    // Makes every commit in the file's log so far durable (the log synced to the disk).
    void syncLog();
    // The write turns of this process run on one connection of the file, held open by its
    // stores and lent to the store whose turn it is (see Store.cpp). Lent after the turn is
    // taken and given back before it is let go; while lent, every statement of this store
    // runs on it.
    Store &lendWriter();
    void returnWriter();
    // The store whose connection runs this one's statements now.
    Store &runner() { return m_writer ? *m_writer : *this; }
    // A transaction waiting for its first statement begins; then the writer lent, if any.
    Store *lent();
    // Waits for SQLite's write lock (see Store.cpp); gives up after ms.
    void setBusyTimeout(int ms);
    static int busyWait(void *self, int count);
    static int walCommitted(void *self, sqlite3 *db, const char *name, int pages);

    QString fileProblem(int rc) const;
    void makeCurrent(bool upgrade, const std::function<QString()> &adminPasswordHash, SchemaState *state);
    void restrictToOwner() const;

    QString m_path;
    NewDatabase m_newDatabase = NewDatabase::IfMissing;
    bool m_newFile = false;                   // missing or empty when opened
    sqlite3 *m_db = nullptr;
    int m_schemaGeneration = 0;
    SchemaInfo m_schema;
    StatementCache m_cache{256};              // till text by its shape -> prepared statement
    bool m_memberSearch = false;              // the members' search index is on the file
    QHash<QString, sqlite3_stmt *> m_own;     // server SQL -> prepared statement
    bool m_clientSql = false;                 // the authorizer limits the till's text
    TillStage m_tillStage = TillStage::SignedOn;   // of the till's texts being prepared and held
    QString m_refusal;                        // why the authorizer refused the till's text
    // The writes of the till's text being prepared that need the operator's right.
    QList<std::pair<TillAccess::Write, QString>> m_writesByRight;
    std::atomic<bool> m_interrupted{false};   // interrupt() while a till statement runs
    qint64 m_deadline = 0;                    // steady-clock ns; 0 while no till statement runs
    int m_limitSeconds = 0;
    bool m_timedOut = false;
    int m_busyTimeoutMs = 10000;
    qint64 m_busySince = 0;                   // steady-clock ns of this wait's start
    std::shared_ptr<WriteGate> m_writeGate;   // shared by the stores of this file
    QString m_writePeer;                      // whose turns this connection's writes are (WriteGate)
    qint64 m_writeDeadline = 0;               // steady-clock ns; 0 unless a limited transaction is open
    int m_writeLimitSeconds = 0;
    bool m_writeTimedOut = false;
    bool m_wal = false;                       // the file is in WAL mode (once seen, it stays)
    qint64 m_mapBytes = 0;                    // mmap_size of this connection for the till's queries
    bool m_mapped = false;                    // reads through the map now (see Transaction::begin)
    bool m_syncsCommits = false;              // synchronous=NORMAL: walCommitted syncs each commit
    bool m_commitSyncShared = false;          // the commit being made is synced after the turn instead
    QString m_syncFailure;                    // why the last commit's sync failed
    const void *m_logFolderSynced = nullptr;  // the log file (engine's handle) whose folder entry is known synced
    QStringList m_widthTriggers;              // this connection's checks of text widths
    int m_schemaCookie = -1;                  // the file's schema as last read
    bool m_clearPasswordsMarked = false;
    Transaction *m_waiting = nullptr;         // begins at the next statement
    int m_writeTransactions = 0;              // begun and not yet ended (savepoints too)
    bool m_schemaUpgraded = false;            // by the open transaction: followed at its commit
    std::shared_ptr<Store> m_writerHeld;      // the file's write connection, once this store wrote
    Store *m_writer = nullptr;                // lent to this store for its turn
    std::mutex m_lendMutex;                   // m_writer, against interrupt() from another thread
};
