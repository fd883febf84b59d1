// The database file the server is started on, against the real server binary: a file of an
// earlier program is brought to the current schema with its rows, a file that is no database
// of this system is refused and left as it was, the files are readable by the server's user
// only, and commits are written through to the disk.

#include "ServerProcess.h"

#include "platform/rpc/Rpc.h"
#include "platform/rpc/Values.h"
#include "server/methods/Password.h"
#include "server/store/Schema.h"
#include "server/store/Store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>

#include <functional>

namespace {

const QString AdminPassword = QStringLiteral("secret");

// Raw SQLite on the file, as another program (or a hand restoring a backup) would.
void rawSql(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char *err = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "") << "\n" << sql.toStdString();
    sqlite3_free(err);
    sqlite3_close(db);
}

QByteArray bytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

unsigned permissions(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0xffffu;
}

// A database as this server makes it, its journal folded into the one file.
void makeCurrent(const QString &path)
{
    {
        Store s(path);
        s.ensureSchema(Password::hash(AdminPassword));
    }
    rawSql(path, QStringLiteral("PRAGMA journal_mode=DELETE"));
}

class DatabaseFile : public ::testing::Test
{
protected:
    void SetUp() override { m_umask = ::umask(022); }   // what a shell usually gives the server
    void TearDown() override
    {
        server.stop();
        ::umask(m_umask);
    }

    QString file() const { return server.databaseFile(); }

    // The server answers: the operator "admin" signs on with the password of the file.
    bool signsOn(std::unique_ptr<Rpc::Client> *keep = nullptr)
    {
        auto c = std::make_unique<Rpc::Client>();
        c->open(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("qzorin-dbfile-test"), ServerProcess::password());
        QCborArray p{QString(), QStringLiteral("admin"), QStringLiteral("till-1"), 0, AdminPassword};
        const int r = int(c->call(QStringLiteral("czydl"), p).toInteger(-1));
        if (keep)
            *keep = std::move(c);
        return r == 0 || r == 5;
    }

    // What a second look at the file reads (the server stopped).
    QVariant value(const QString &sql)
    {
        Store s(file());
        return s.scalar(sql);
    }
    QList<QVariantList> schemaSnapshot()
    {
        Store s(file());
        // The server's own bookkeeping (which passwords an older file kept in clear) is made
        // at the first sign-on, and the engine's statistics as a store closes; neither is part
        // of the file's tables.
        return s.rows(QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE name NOT LIKE '%legacy!_passwords%' ESCAPE '!' "
                                     "AND name NOT LIKE 'sqlite!_stat%' ESCAPE '!' ORDER BY type, name"));
    }

    ServerProcess server{AdminPassword};

private:
    mode_t m_umask = 0;
};

// --- a file with the tables but no version row ---

struct EarlierFile
{
    const char *what;
    const char *changes;   // made to a current file after its version row is gone
};
const EarlierFile EarlierFiles[] = {
    {"the tables as now", ""},
    {"an earlier program's tables",
     // a column missing (with a row), a table without its key column and with a column of
     // its own, a table and an index missing
     "INSERT INTO ChainSet (id, Chain_Name, Chain_Address) VALUES ('02', '东店', '东街');"
     "ALTER TABLE ChainSet DROP COLUMN Chain_Address;"
     "DROP TABLE Tel_Record;"
     "CREATE TABLE Tel_Record (Date_Time VARCHAR(19), Tel_HM VARCHAR(50), Tel_Note VARCHAR(20));"
     "INSERT INTO Tel_Record VALUES ('2026-01-01 09:00:00', '123', '老客户'), ('2026-01-02 09:00:00', '456', NULL);"
     "DROP TABLE SMS_Record;"
     "DROP INDEX idx_Member_M_Tel;"},
};

TEST_F(DatabaseFile, AFileWithoutItsVersionIsBroughtToTheCurrentSchemaKeepingItsRows)
{
    for (const EarlierFile &c : EarlierFiles) {
        SCOPED_TRACE(c.what);
        QFile::remove(file());
        makeCurrent(file());
        const QList<QVariantList> current = schemaSnapshot();
        rawSql(file(), QStringLiteral("INSERT INTO Member (M_id, M_Name, M_Money) VALUES ('M1', '张三', 12.5);"
                                      "DROP TABLE schema_version;")
                           + QString::fromUtf8(c.changes));

        ASSERT_TRUE(server.start()) << server.log().toStdString();
        EXPECT_TRUE(signsOn());
        server.stop();

        EXPECT_EQ(value(QStringLiteral("SELECT version FROM schema_version")).toInt(), Schema::version());
        EXPECT_EQ(value(QStringLiteral("SELECT M_Name || '/' || M_Money FROM Member WHERE M_id = 'M1'")).toString(), QStringLiteral("张三/12.5"));
        for (const Schema::TableDefinition &d : Schema::tableDefinitions()) {
            for (const QString &column : d.columns)
                EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM pragma_table_info('%1') WHERE name = '%2' COLLATE NOCASE")
                                    .arg(d.name, Schema::columnName(column))).toInt(), 1) << d.name.toStdString() << "." << column.toStdString();
        }
        if (QByteArray(c.changes).isEmpty()) {
            EXPECT_EQ(schemaSnapshot(), current) << "only the version row was missing";
        } else {
            EXPECT_EQ(value(QStringLiteral("SELECT Chain_Name || '/' || Chain_Address FROM ChainSet WHERE id = '02'")).toString(), QStringLiteral("东店/"));
            EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM Tel_Record WHERE id IS NOT NULL AND Tel_HM IN ('123', '456')")).toInt(), 2);
            EXPECT_EQ(value(QStringLiteral("SELECT Tel_Note FROM Tel_Record WHERE Tel_HM = '123'")).toString(), QStringLiteral("老客户"))
                << "a column of the file's own goes along when its table is rebuilt";
            EXPECT_EQ(value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'idx_Member_M_Tel'")).toInt(), 1);
        }

        // The next start finds it current and changes nothing.
        const QList<QVariantList> upgraded = schemaSnapshot();
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        EXPECT_TRUE(signsOn());
        server.stop();
        EXPECT_EQ(schemaSnapshot(), upgraded);
    }
}

TEST_F(DatabaseFile, AnUpgradeThatCannotKeepTheRowsIsRefusedWithTheFileUnchanged)
{
    // Rows with no value for the key the rebuilt table needs.
    makeCurrent(file());
    rawSql(file(), QStringLiteral("DROP TABLE schema_version;"
                                  "ALTER TABLE ChainSet DROP COLUMN Chain_Address;"
                                  "DROP TABLE Child_Member;"
                                  "CREATE TABLE Child_Member (M_ID VARCHAR(50));"
                                  "INSERT INTO Child_Member VALUES ('M1');"));
    const QByteArray before = bytes(file());

    EXPECT_FALSE(server.start());
    EXPECT_GT(server.exitCode(), 0);
    EXPECT_TRUE(server.log().contains(file())) << server.log().toStdString();
    EXPECT_TRUE(server.log().contains(QStringLiteral("没有任何改动"))) << server.log().toStdString();
    EXPECT_TRUE(bytes(file()) == before) << "the file was changed";
    EXPECT_FALSE(QFile::exists(file() + QStringLiteral("-wal")));
}

// --- files that are no database of this system ---

struct ForeignFile
{
    const char *what;
    std::function<void(const QString &)> make;
    bool newDatabaseMadeWhenAsked;
};

const ForeignFile ForeignFiles[] = {
    {"an empty file", [](const QString &p) { QFile f(p); f.open(QIODevice::WriteOnly); }, true},
    {"a text file",
     [](const QString &p) {
         QFile f(p);
         if (f.open(QIODevice::WriteOnly))
             f.write("会员名单\n张三,13900000000\n");
     },
     false},
    {"a SQLite file of another program", [](const QString &p) { rawSql(p, QStringLiteral("CREATE TABLE notes (t TEXT); INSERT INTO notes VALUES ('keep me');")); },
     true},
    {"a SQLite file with no tables", [](const QString &p) { rawSql(p, QStringLiteral("PRAGMA user_version = 7; VACUUM;")); }, true},
    {"a database of a later release",
     [](const QString &p) {
         makeCurrent(p);
         rawSql(p, QStringLiteral("UPDATE schema_version SET version = version + 1"));
     },
     false},
};

TEST_F(DatabaseFile, AFileThatIsNoDatabaseOfTheSystemIsRefusedAndLeftAsItWas)
{
    for (const ForeignFile &c : ForeignFiles) {
        for (const bool askForNew : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (askForNew ? " with --new-database" : ""));
            QFile::remove(file());
            c.make(file());
            ASSERT_TRUE(QFile::exists(file()));
            const QByteArray before = bytes(file());
            const unsigned mode = permissions(file());
            server.setExtraArguments(askForNew ? QStringList{QStringLiteral("--new-database")} : QStringList());

            if (askForNew && c.newDatabaseMadeWhenAsked) {
                // The server took the password out of its settings with the last new database.
                ASSERT_TRUE(server.setSetting(QStringLiteral("admin_password"), AdminPassword));
                ASSERT_TRUE(server.start()) << server.log().toStdString();
                EXPECT_TRUE(signsOn()) << "a new database with the configured admin password";
                server.stop();
                EXPECT_EQ(value(QStringLiteral("SELECT version FROM schema_version")).toInt(), Schema::version());
                if (QByteArray(c.what).contains("another program")) {
                    EXPECT_EQ(value(QStringLiteral("SELECT t FROM notes")).toString(), QStringLiteral("keep me"));
                }
                continue;
            }
            EXPECT_FALSE(server.start()) << "served";
            EXPECT_GT(server.exitCode(), 0);
            const QString log = server.log();
            EXPECT_TRUE(log.contains(file())) << log.toStdString();
            EXPECT_FALSE(log.contains(QStringLiteral("file is not a database"))) << log.toStdString();
            if (c.newDatabaseMadeWhenAsked) {
                EXPECT_TRUE(log.contains(QStringLiteral("--new-database"))) << "says how to make a new one: " << log.toStdString();
            }
            EXPECT_TRUE(bytes(file()) == before) << "the file was changed";
            EXPECT_EQ(permissions(file()), mode);
        }
    }
}

// --- on the disk ---

TEST_F(DatabaseFile, TheFilesAreReadableByTheServersUserOnly)
{
    // A new file, and one an earlier release left readable by everyone.
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "existing file" : "new file");
        QFile::remove(file());
        QFile::remove(file() + QStringLiteral("-wal"));
        QFile::remove(file() + QStringLiteral("-shm"));
        if (existing) {
            makeCurrent(file());
            ASSERT_EQ(::chmod(QFile::encodeName(file()).constData(), 0644), 0);
        }
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        std::unique_ptr<Rpc::Client> till;
        ASSERT_TRUE(signsOn(&till));
        QCborArray p{QString(), QStringLiteral("update Member set SrSMS_ZT='2024' where M_id='88888888'")};
        ASSERT_EQ(till->call(QStringLiteral("Exe_SQL"), p).toInteger(99), 0) << RpcValue::toText(p[0]).toStdString();

        for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            ASSERT_TRUE(QFile::exists(file() + suffix)) << suffix.toStdString();
            EXPECT_EQ(permissions(file() + suffix) & 077, 0u) << suffix.toStdString() << " is 0" << std::oct << permissions(file() + suffix);
        }
        till.reset();
        server.stop();
    }
}

TEST_F(DatabaseFile, CommitsAreWrittenThroughToTheDisk)
{
    ASSERT_TRUE(server.start()) << server.log().toStdString();
    Store s(file());
    EXPECT_EQ(s.scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    // NORMAL: the store syncs each commit itself before it returns (CommitSync shows it).
    EXPECT_EQ(s.scalar(QStringLiteral("PRAGMA synchronous")).toInt(), 1) << "NORMAL";
}

} // namespace
