// Every commit is on the disk before the store says it is done: the log is synced after the
// last write of the commit and before the call returns, whichever way it was written; a sync
// that fails is reported as a failure. The write turns of different stores of one file find
// the pages the turn before them left in memory instead of reading them again. Watched through
// a file layer that wraps the engine's own and records the log's writes and syncs and the
// pages read.

#include "server/methods/Password.h"
#include "server/store/Store.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <sqlite3.h>

#include <atomic>
#include <functional>

namespace {

// The log's writes so far, the writes a finished sync covers, and whether syncs fail.
struct LogWatch
{
    std::atomic<qint64> writes{0};
    std::atomic<qint64> synced{0};
    std::atomic<bool> failSyncs{false};
    std::atomic<qint64> pageReads{0};   // of the database and its log
    bool covered() const { return synced.load() >= writes.load(); }
};
LogWatch g_log;

struct WatchedFile
{
    sqlite3_file base;
    sqlite3_file *real;
    bool log;
    bool pages;   // the database or its log
};

sqlite3_file *real(sqlite3_file *f) { return reinterpret_cast<WatchedFile *>(f)->real; }

int xClose(sqlite3_file *f) { return real(f)->pMethods->xClose(real(f)); }
int xRead(sqlite3_file *f, void *b, int n, sqlite3_int64 o)
{
    if (reinterpret_cast<WatchedFile *>(f)->pages)
        ++g_log.pageReads;
    return real(f)->pMethods->xRead(real(f), b, n, o);
}
int xWrite(sqlite3_file *f, const void *b, int n, sqlite3_int64 o)
{
    const int rc = real(f)->pMethods->xWrite(real(f), b, n, o);
    if (reinterpret_cast<WatchedFile *>(f)->log)
        ++g_log.writes;
    return rc;
}
int xTruncate(sqlite3_file *f, sqlite3_int64 s) { return real(f)->pMethods->xTruncate(real(f), s); }
int xSync(sqlite3_file *f, int flags)
{
    if (!reinterpret_cast<WatchedFile *>(f)->log)
        return real(f)->pMethods->xSync(real(f), flags);
    if (g_log.failSyncs)
        return SQLITE_IOERR_FSYNC;
    const qint64 before = g_log.writes.load();
    const int rc = real(f)->pMethods->xSync(real(f), flags);
    if (rc == SQLITE_OK && g_log.synced.load() < before)
        g_log.synced = before;
    return rc;
}
int xFileSize(sqlite3_file *f, sqlite3_int64 *s) { return real(f)->pMethods->xFileSize(real(f), s); }
int xLock(sqlite3_file *f, int l) { return real(f)->pMethods->xLock(real(f), l); }
int xUnlock(sqlite3_file *f, int l) { return real(f)->pMethods->xUnlock(real(f), l); }
int xCheckReservedLock(sqlite3_file *f, int *r) { return real(f)->pMethods->xCheckReservedLock(real(f), r); }
int xFileControl(sqlite3_file *f, int op, void *a) { return real(f)->pMethods->xFileControl(real(f), op, a); }
int xSectorSize(sqlite3_file *f) { return real(f)->pMethods->xSectorSize(real(f)); }
int xDeviceCharacteristics(sqlite3_file *f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }
int xShmMap(sqlite3_file *f, int i, int s, int e, void volatile **p) { return real(f)->pMethods->xShmMap(real(f), i, s, e, p); }
int xShmLock(sqlite3_file *f, int o, int n, int fl) { return real(f)->pMethods->xShmLock(real(f), o, n, fl); }
void xShmBarrier(sqlite3_file *f) { real(f)->pMethods->xShmBarrier(real(f)); }
int xShmUnmap(sqlite3_file *f, int d) { return real(f)->pMethods->xShmUnmap(real(f), d); }
int xFetch(sqlite3_file *f, sqlite3_int64 o, int n, void **p) { return real(f)->pMethods->xFetch(real(f), o, n, p); }
int xUnfetch(sqlite3_file *f, sqlite3_int64 o, void *p) { return real(f)->pMethods->xUnfetch(real(f), o, p); }

const sqlite3_io_methods WatchedMethods = {3, xClose, xRead, xWrite, xTruncate, xSync, xFileSize, xLock, xUnlock,
                                           xCheckReservedLock, xFileControl, xSectorSize, xDeviceCharacteristics,
                                           xShmMap, xShmLock, xShmBarrier, xShmUnmap, xFetch, xUnfetch};

sqlite3_vfs *engineVfs() { return static_cast<sqlite3_vfs *>(sqlite3_vfs_find("unix")); }

int xOpen(sqlite3_vfs *, sqlite3_filename name, sqlite3_file *f, int flags, int *outFlags)
{
    auto *w = reinterpret_cast<WatchedFile *>(f);
    w->real = reinterpret_cast<sqlite3_file *>(w + 1);
    w->log = (flags & SQLITE_OPEN_WAL) != 0;
    w->pages = (flags & (SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_DB)) != 0;
    const int rc = engineVfs()->xOpen(engineVfs(), name, w->real, flags, outFlags);
    // The engine closes a file whose methods are set, also one that failed to open.
    w->base.pMethods = w->real->pMethods ? &WatchedMethods : nullptr;
    return rc;
}
int xDelete(sqlite3_vfs *, const char *n, int d) { return engineVfs()->xDelete(engineVfs(), n, d); }
int xAccess(sqlite3_vfs *, const char *n, int fl, int *r) { return engineVfs()->xAccess(engineVfs(), n, fl, r); }
int xFullPathname(sqlite3_vfs *, const char *n, int s, char *o) { return engineVfs()->xFullPathname(engineVfs(), n, s, o); }
int xRandomness(sqlite3_vfs *, int n, char *o) { return engineVfs()->xRandomness(engineVfs(), n, o); }
int xSleep(sqlite3_vfs *, int us) { return engineVfs()->xSleep(engineVfs(), us); }
int xCurrentTime(sqlite3_vfs *, double *t) { return engineVfs()->xCurrentTime(engineVfs(), t); }
int xGetLastError(sqlite3_vfs *, int n, char *o) { return engineVfs()->xGetLastError(engineVfs(), n, o); }
int xCurrentTimeInt64(sqlite3_vfs *, sqlite3_int64 *t) { return engineVfs()->xCurrentTimeInt64(engineVfs(), t); }

// The watching file layer as the process's default while it lives.
class WatchedFiles
{
public:
    WatchedFiles()
    {
        m_vfs.iVersion = 2;
        m_vfs.szOsFile = int(sizeof(WatchedFile)) + engineVfs()->szOsFile;
        m_vfs.mxPathname = engineVfs()->mxPathname;
        m_vfs.zName = "watched";
        m_vfs.xOpen = xOpen;
        m_vfs.xDelete = xDelete;
        m_vfs.xAccess = xAccess;
        m_vfs.xFullPathname = xFullPathname;
        m_vfs.xRandomness = xRandomness;
        m_vfs.xSleep = xSleep;
        m_vfs.xCurrentTime = xCurrentTime;
        m_vfs.xGetLastError = xGetLastError;
        m_vfs.xCurrentTimeInt64 = xCurrentTimeInt64;
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ~WatchedFiles()
    {
        sqlite3_vfs_unregister(&m_vfs);
        sqlite3_vfs_register(engineVfs(), 1);
    }
    WatchedFiles(const WatchedFiles &) = delete;
    WatchedFiles &operator=(const WatchedFiles &) = delete;

private:
    sqlite3_vfs m_vfs{};
};

int notes(Store &s) { return s.scalar(QStringLiteral("SELECT count(*) FROM Log_Work")).toInt(); }

const struct
{
    const char *name;
    std::function<void(Store &)> write;
} Writes[] = {
    {"a transaction's commit",
     [](Store &s) {
         Store::Transaction t(s);
         s.exec(QStringLiteral("INSERT INTO Log_Work (Log_Time, Content, U_Name) VALUES ('2024-01-01', 'in one', 'a')"));
         t.commit();
     }},
    {"a transaction begun at its first statement",
     [](Store &s) {
         Store::Transaction t(s, Store::Transaction::Begin::AtFirstStatement);
         s.exec(QStringLiteral("INSERT INTO Log_Work (Log_Time, Content, U_Name) VALUES ('2024-01-01', 'later', 'a')"));
         t.commit();
     }},
    {"a statement of the server's own on its own",
     [](Store &s) { s.exec(QStringLiteral("INSERT INTO Log_Work (Log_Time, Content, U_Name) VALUES ('2024-01-01', 'alone', 'a')")); }},
    {"a till's write",
     [](Store &s) { s.clientExec(QStringLiteral("insert into Tel_Record (Tel_HM) values ('1')")); }},
};

class CommitSync : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        store = std::make_unique<Store>(dir.filePath(QStringLiteral("member.db")));
        store->ensureSchema(Password::hash(QStringLiteral("secret"), 1000));
    }
    void TearDown() override
    {
        g_log.failSyncs = false;
        Store::setWriteTurns(WriteTurns());
    }

    WatchedFiles files;   // before the store, which opens its files through it
    QTemporaryDir dir;
    std::unique_ptr<Store> store;
};

} // namespace

// With the commits' syncs shared (the default) and with one sync for each.
TEST_F(CommitSync, EveryCommitIsSyncedBeforeItReturns)
{
    for (const bool shared : {true, false}) {
        Store::setWriteTurns({WriteTurns().waitSeconds, shared});
        for (const auto &w : Writes) {
            const qint64 before = g_log.writes.load();
            w.write(*store);
            EXPECT_GT(g_log.writes.load(), before) << w.name << ": nothing was written to the log";
            EXPECT_TRUE(g_log.covered()) << w.name << (shared ? ", shared syncs" : ", a sync each")
                                         << ": returned before its commit was synced";
        }
    }
}

// The disk refuses the sync: the write is reported as failed, with the disk named, never as
// done; once the disk syncs again the store goes on.
TEST_F(CommitSync, AFailedSyncIsAFailureNotADoneWrite)
{
    for (const bool shared : {true, false}) {
        Store::setWriteTurns({WriteTurns().waitSeconds, shared});
        for (const auto &w : Writes) {
            g_log.failSyncs = true;
            try {
                w.write(*store);
                ADD_FAILURE() << w.name << (shared ? ", shared syncs" : ", a sync each") << ": reported as done";
            } catch (const StoreError &e) {
                EXPECT_TRUE(e.message().contains(QStringLiteral("磁盘"))) << w.name << ": " << e.message().toStdString();
            }
            g_log.failSyncs = false;
            EXPECT_FALSE(store->inTransaction()) << w.name;
            const int before = notes(*store);
            store->exec(QStringLiteral("INSERT INTO Log_Work (Log_Time, Content, U_Name) VALUES ('2024-01-02', 'next', 'a')"));
            EXPECT_EQ(notes(*store), before + 1) << w.name << ": the next write did not go through";
            EXPECT_TRUE(g_log.covered()) << w.name;
        }
    }
}

// Tills' bills one after another, each on the store of its own till: a turn reads no page
// that the turns before it had in memory, whichever store they ran for. The file is larger
// than one turn's pages, so that a cold cache would have to read them again.
TEST_F(CommitSync, TurnsOfDifferentStoresFindTheirPagesInMemory)
{
    {
        Store::Transaction t(*store);
        for (int i = 0; i < 2000; ++i)
            store->exec(QStringLiteral("INSERT INTO Log_Work (Log_Time, Content, U_Name) VALUES ('2024-01-01', ?, 'a')"),
                        {QStringLiteral("a note long enough to fill pages %1").arg(i)});
        t.commit();
    }
    Store other(dir.filePath(QStringLiteral("member.db")));
    auto bill = [](Store &s, int n) {
        Store::Transaction t(s);
        const int notes = s.scalar(QStringLiteral("SELECT count(*) FROM Log_Work WHERE Content LIKE 'a note%'")).toInt();
        s.exec(QStringLiteral("UPDATE Log_Work SET U_Name = ? WHERE id % 97 = 0"), {QString::number(n)});
        t.commit();
        return notes;
    };
    bill(*store, 0);
    for (int n = 1; n <= 6; ++n) {
        Store &s = n % 2 ? other : *store;
        const qint64 before = g_log.pageReads.load();
        EXPECT_EQ(bill(s, n), 2000);
        EXPECT_EQ(g_log.pageReads.load() - before, 0) << "bill " << n << " read pages the bill before it had in memory";
    }
}
