// Clearing and upgrading the database against the real server process: who may clear,
// what each mode removes, and that an upgrade of an older file keeps its rows and is a
// no-op the second time.

#include "ServerProcess.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/rpc/Rpc.h"
#include "platform/rpc/Values.h"
#include "server/methods/Password.h"
#include "server/store/Schema.h"
#include "server/store/Store.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// The server starts with the administrator password "secret". db opens the server's own database
// file directly, so tests can seed rows and inspect results while the server runs.
class Maintenance : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        db = std::make_unique<Store>(server.databaseFile());
        // Adds Cashier with id '02' and a hash of "pw". Users then holds two rows, admin and
        // Cashier, which the refusal test counts.
        db->exec(QStringLiteral("INSERT INTO Users (id, U_Name, U_Pass, C_ID, C_Name) VALUES ('02', 'Cashier', ?, '01', '总店')"),
                 {Password::hash(QStringLiteral("pw"), 1000)});
    }

    // A connection signed on as `name` (none when empty).
    std::unique_ptr<Rpc::Client> till(const QString &name, const QString &password = QString())
    {
        // Each call makes a new connection, so each one has its own sign-on state, or none.
        auto c = std::make_unique<Rpc::Client>();
        c->open(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("qzorin-maint-test"), ServerProcess::password());
        if (!name.isEmpty()) {
            QCborArray p{QString(), name, QStringLiteral("till-1"), 0, password};
            const int r = int(c->call(QStringLiteral("czydl"), p).toInteger(-1));
            // 5 is accepted alongside 0 because the empty-password notice is still a sign-on. A
            // failed sign-on is only reported: the connection is returned anyway.
            EXPECT_TRUE(r == 0 || r == 5) << RpcValue::toText(p[0]).toStdString();
        }
        return c;
    }
    static int clear(Rpc::Client &c, int mode, const QString &from = QString(), const QString &to = QString())
    {
        // Slots: mode, from date, to date, and the ACzy name, which is always "admin" here. A
        // reply that is not an integer reads as 99.
        QCborArray p{mode, from, to, QStringLiteral("admin")};
        return int(c.call(QStringLiteral("ClearDatabase"), p).toInteger(99));
    }
    static int upgrade(Rpc::Client &c, QString *reason = nullptr)
    {
        // Slot 0 starts as "stale", so a test can tell whether the server wrote its reason there.
        // The success case expects it empty.
        QCborArray p{QStringLiteral("stale")};
        const int r = int(c.call(QStringLiteral("Update_Data"), p).toInteger(99));
        if (reason)
            *reason = RpcValue::toText(p[0]);
        return r;
    }

    int count(const QString &table, const QString &where = QStringLiteral("1"))
    {
        // table and where are put into the SQL text rather than bound, so only the tests' own
        // literals may go here. The default "1" counts every row.
        return db->scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(table, where)).toInt();
    }
    void addMember(const QString &id, int points, double consume)
    {
        // M_Money is fixed at 50, so the points reset can show that balances survive.
        db->exec(QStringLiteral("INSERT INTO Member (M_id, M_Name, M_Integral, M_Consume, M_Money) VALUES (?, 'x', ?, ?, 50)"),
                 {id, points, consume});
    }
    void addBill(const QString &id, const QString &time)
    {
        // Each bill is an M_Consume row for member M1 and a StockChange line, both with the same
        // id and time.
        db->exec(QStringLiteral("INSERT INTO M_Consume (Consume_id, Date_Time, M_id, Consume_Money) VALUES (?, ?, 'M1', 10)"), {id, time});
        db->exec(QStringLiteral("INSERT INTO StockChange (Consume_id, Date_Time, G_id) VALUES (?, ?, 'G1')"), {id, time});
    }
    // Everything the schema consists of, for comparing two states of the file.
    QList<QVariantList> schemaSnapshot()
    {
        // The ORDER BY makes two snapshots comparable as plain lists.
        return db->rows(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY type, name"));
    }

    ServerProcess server{QStringLiteral("secret")};
    std::unique_ptr<Store> db;
};

// --- ClearDatabase ---

TEST_F(Maintenance, ClearIsRefusedToAnyoneButTheSignedOnAdmin)
{
    addMember(QStringLiteral("M1"), 10, 20);
    addBill(QStringLiteral("B1"), QStringLiteral("2026-01-05 10:00:00"));
    // The ACzy sent says "admin" every time: only the connection's sign-on counts.
    auto anonymous = till(QString());
    auto cashier = till(QStringLiteral("Cashier"), QStringLiteral("pw"));
    // The log is counted after both sign-ons, so only rows written by the clear attempts could
    // change it.
    const int logRows = count(QStringLiteral("Log_Work"));
    for (int mode : {1, 2, 3}) {
        // For every mode, the connection with no sign-on gets a RemoteError, and the signed-on
        // Cashier gets -1. Seeded rows, both users and the log are unchanged afterwards.
        EXPECT_THROW(clear(*anonymous, mode, QStringLiteral("2000-01-01"), QStringLiteral("2100-01-01")), Rpc::RemoteError) << mode;
        EXPECT_EQ(clear(*cashier, mode, QStringLiteral("2000-01-01"), QStringLiteral("2100-01-01")), -1) << mode;
    }
    EXPECT_EQ(count(QStringLiteral("Member"), QStringLiteral("M_id='M1' AND M_Integral=10")), 1);
    EXPECT_EQ(count(QStringLiteral("M_Consume")), 1);
    EXPECT_EQ(count(QStringLiteral("Users")), 2);
    EXPECT_EQ(count(QStringLiteral("Log_Work")), logRows);
}

TEST_F(Maintenance, InitialiseEmptiesEveryTableAndRestoresTheBuiltInRows)
{
    addMember(QStringLiteral("M1"), 10, 20);
    addBill(QStringLiteral("B1"), QStringLiteral("2026-01-05 10:00:00"));
    db->exec(QStringLiteral("INSERT INTO M_Money (M_id, M_Money) VALUES ('M1', 50)"));
    db->exec(QStringLiteral("INSERT INTO ChainSet (id, Chain_Name) VALUES ('02', '分店')"));
    db->exec(QStringLiteral("UPDATE Sys_Setup SET SelectTJ = '00000001', Decimal_Digits = 0"));
    db->exec(QStringLiteral("UPDATE UserPopedom SET Sys_Setup = '0000000000' WHERE u_id = '01'"));

    auto admin = till(QStringLiteral("admin"), QStringLiteral("secret"));
    // Mode 1 takes no dates.
    ASSERT_EQ(clear(*admin, 1), 0);

    // Exactly one member remains, the built-in '88888888'. The bills, stock lines and top-ups are
    // all emptied.
    EXPECT_EQ(count(QStringLiteral("Member")), 1);
    EXPECT_EQ(count(QStringLiteral("Member"), QStringLiteral("M_id='88888888'")), 1);
    for (const char *table : {"M_Consume", "StockChange", "M_Money"})
        EXPECT_EQ(count(QString::fromLatin1(table)), 0) << table;
    // One user and one chain remain. Sys_Setup and admin's UserPopedom return to the seeded
    // values, overwriting the changes made above, and Integral and SMS_SYS each hold one row.
    EXPECT_EQ(count(QStringLiteral("Users")), 1);
    EXPECT_EQ(count(QStringLiteral("ChainSet")), 1);
    EXPECT_EQ(count(QStringLiteral("Sys_Setup"), QStringLiteral("SelectTJ='11100000' AND Decimal_Digits=2")), 1);
    EXPECT_EQ(count(QStringLiteral("UserPopedom"), QStringLiteral("u_id='01' AND Sys_Setup='1111111111'")), 1);
    EXPECT_EQ(count(QStringLiteral("Integral")), 1);
    EXPECT_EQ(count(QStringLiteral("SMS_SYS")), 1);
    // Only the clearing itself is in the log; numbering starts again.
    EXPECT_EQ(count(QStringLiteral("Log_Work")), 1);
    EXPECT_EQ(count(QStringLiteral("Log_Work"), QStringLiteral("U_Name='admin' AND Content LIKE '清除数据库%'")), 1);
    db->exec(QStringLiteral("INSERT INTO M_Money (M_id) VALUES ('88888888')"));
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT max(id) FROM M_Money")).toInt(), 1);
    // The administrator signs on with the password it had.
    auto again = till(QStringLiteral("admin"), QStringLiteral("secret"));
}

TEST_F(Maintenance, ResetPointsZeroesPointsAndConsumptionOnly)
{
    addMember(QStringLiteral("M1"), 10, 20.5);
    addMember(QStringLiteral("M2"), 7, 3);
    auto admin = till(QStringLiteral("admin"), QStringLiteral("secret"));
    ASSERT_EQ(clear(*admin, 2), 0);
    EXPECT_EQ(count(QStringLiteral("Member"), QStringLiteral("M_Integral<>0 OR M_Consume<>0")), 0);
    EXPECT_EQ(count(QStringLiteral("Member"), QStringLiteral("M_Money=50")), 2);
    EXPECT_EQ(count(QStringLiteral("Log_Work"), QStringLiteral("Content LIKE '清除数据库%'")), 1);
}

TEST_F(Maintenance, ClearRecordsTakesTheWholeRangeWithBothEndDays)
{
    addBill(QStringLiteral("before"), QStringLiteral("2026-03-09 23:59:59"));
    addBill(QStringLiteral("first"), QStringLiteral("2026-03-10 00:00:00"));
    addBill(QStringLiteral("last"), QStringLiteral("2026-03-20 23:59:59"));
    addBill(QStringLiteral("after"), QStringLiteral("2026-03-21 00:00:00"));
    // A line that carries another time than its bill still goes with it.
    db->exec(QStringLiteral("INSERT INTO StockChange (Consume_id, Date_Time, G_id) VALUES ('last', '2026-03-22 08:00:00', 'G2')"));
    // One row per table falls inside the range (03-15) and one outside (03-22), so each table must
    // keep exactly one.
    for (const char *time : {"2026-03-15 12:00:00", "2026-03-22 12:00:00"}) {
        const QString t = QString::fromLatin1(time);
        db->exec(QStringLiteral("INSERT INTO M_Money (M_id, Money_DateTime) VALUES ('M1', ?)"), {t});
        db->exec(QStringLiteral("INSERT INTO M_Integral (M_id, Date_Time) VALUES ('M1', ?)"), {t});
        db->exec(QStringLiteral("INSERT INTO ExchangeGoods (M_id, Date_Time) VALUES ('M1', ?)"), {t});
        db->exec(QStringLiteral("INSERT INTO SMS_Record (Tel, Date_Time) VALUES ('1', ?)"), {t});
    }
    addMember(QStringLiteral("M1"), 10, 20);

    auto admin = till(QStringLiteral("admin"), QStringLiteral("secret"));
    ASSERT_EQ(clear(*admin, 3, QStringLiteral("2026-03-10"), QStringLiteral("2026-03-20")), 0);

    const QList<QVariantList> bills = db->rows(QStringLiteral("SELECT Consume_id FROM M_Consume ORDER BY Date_Time"));
    ASSERT_EQ(bills.size(), 2);
    EXPECT_EQ(bills[0][0].toString(), QStringLiteral("before"));
    EXPECT_EQ(bills[1][0].toString(), QStringLiteral("after"));
    // StockChange held five lines: one per bill plus the extra 03-22 line of 'last'. Removing the
    // three lines of 'first' and 'last' leaves two, so lines follow their bill's id, not their own
    // time.
    EXPECT_EQ(count(QStringLiteral("StockChange"), QStringLiteral("Consume_id IN ('first','last')")), 0);
    EXPECT_EQ(count(QStringLiteral("StockChange")), 2);
    for (const char *table : {"M_Money", "M_Integral", "ExchangeGoods", "SMS_Record"})
        EXPECT_EQ(count(QString::fromLatin1(table)), 1) << table;
    EXPECT_EQ(count(QStringLiteral("Member"), QStringLiteral("M_Integral=10")), 1) << "members are not records";
}

TEST_F(Maintenance, ClearRecordsWithBadDatesChangesNothing)
{
    addBill(QStringLiteral("B1"), QStringLiteral("2026-03-10 10:00:00"));
    auto admin = till(QStringLiteral("admin"), QStringLiteral("secret"));
    // Rejected ranges: end before start, month 13, empty start, and a month without its leading
    // zero. Each gives -2, as does the unknown mode 4, and the one bill and its line remain.
    const struct { const char *from, *to; } cases[] = {
        {"2026-03-20", "2026-03-10"}, {"2026-13-01", "2026-03-20"}, {"", "2026-03-20"}, {"2026-3-1", "2026-03-20"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(clear(*admin, 3, QString::fromLatin1(c.from), QString::fromLatin1(c.to)), -2) << c.from << " " << c.to;
    EXPECT_EQ(clear(*admin, 4), -2);
    EXPECT_EQ(count(QStringLiteral("M_Consume")), 1);
    EXPECT_EQ(count(QStringLiteral("StockChange")), 1);
}

// --- Update_Data ---

// Makes the file look like one of an older release: a column missing, an index and a
// trigger gone, a table without its key column, a table missing, the version lowered.
void makeOld(Store &db)
{
    // The row goes in before the column is dropped, so the upgrade must add Chain_Address back
    // while keeping the row; the test expects it as ''.
    db.exec(QStringLiteral("INSERT INTO ChainSet (id, Chain_Name, Chain_Address) VALUES ('02', '东店', '东街')"));
    db.exec(QStringLiteral("ALTER TABLE ChainSet DROP COLUMN Chain_Address"));
    db.exec(QStringLiteral("INSERT INTO Goods (G_id, G_Name) VALUES ('G1', '咖啡')"));
    // Both triggers go before G_State, because SQLite does not drop a column that a trigger uses.
    db.exec(QStringLiteral("DROP TRIGGER trg_Goods_bool_ins"));
    db.exec(QStringLiteral("DROP TRIGGER trg_Goods_bool_upd"));
    db.exec(QStringLiteral("ALTER TABLE Goods DROP COLUMN G_State"));
    db.exec(QStringLiteral("DROP INDEX idx_Member_M_Tel"));
    // Tel_Record is rebuilt without an id column and given two rows, which the upgrade must carry
    // into a table that has an id.
    db.exec(QStringLiteral("DROP TABLE Tel_Record"));
    db.exec(QStringLiteral("CREATE TABLE Tel_Record (Date_Time VARCHAR(19), Tel_HM VARCHAR(50))"));
    db.exec(QStringLiteral("INSERT INTO Tel_Record (Date_Time, Tel_HM) VALUES ('2026-01-01 09:00:00', '123'), ('2026-01-02 09:00:00', '456')"));
    // SMS_SYS is gone entirely, and the upgrade must recreate it.
    db.exec(QStringLiteral("DROP TABLE SMS_SYS"));
    // Operator names of top-ups were narrower once.
    db.exec(QStringLiteral("DROP TABLE M_Money"));
    // M_Money is recreated with U_Name as VARCHAR(20) and without Money_State. The old row must
    // come through with Money_State 0.
    db.exec(QStringLiteral("CREATE TABLE M_Money (id INTEGER PRIMARY KEY AUTOINCREMENT, M_id VARCHAR(50), M_Money MONEY NOT NULL DEFAULT 0, "
                           "U_Name VARCHAR(20) DEFAULT '')"));
    db.exec(QStringLiteral("INSERT INTO M_Money (M_id, M_Money, U_Name) VALUES ('1001', 5, '收银员')"));
    // Version 0 makes the upgrade treat the file as older than every step.
    db.exec(QStringLiteral("UPDATE schema_version SET version = 0"));
}

TEST_F(Maintenance, UpgradeBringsAnOldFileToTheCurrentSchemaAndKeepsItsRows)
{
    // Taken before makeOld, so ASSERT_NE proves makeOld really changed the schema.
    const QList<QVariantList> current = schemaSnapshot();
    makeOld(*db);
    ASSERT_NE(schemaSnapshot(), current);

    // Another till already connected, its view of the schema taken before the upgrade.
    auto other = till(QStringLiteral("admin"), QStringLiteral("secret"));
    // Slots: answer text, SQL, and the result packet. This query runs on the other connection
    // before the upgrade.
    QCborArray look{QString(), QStringLiteral("select id from ChainSet"), QCborValue()};
    ASSERT_EQ(other->call(QStringLiteral("GetSearchData"), look).toInteger(99), 0);

    auto c = till(QStringLiteral("admin"), QStringLiteral("secret"));
    QString reason;
    // Success means 0, with the "stale" in slot 0 replaced by an empty text.
    ASSERT_EQ(upgrade(*c, &reason), 0) << reason.toStdString();
    EXPECT_EQ(reason, QString());

    EXPECT_EQ(count(QStringLiteral("ChainSet"), QStringLiteral("id='02' AND Chain_Name='东店' AND Chain_Address=''")), 1);
    EXPECT_EQ(count(QStringLiteral("Goods"), QStringLiteral("G_id='G1' AND G_Name='咖啡' AND G_State=1")), 1);
    EXPECT_EQ(count(QStringLiteral("Tel_Record"), QStringLiteral("Tel_HM IN ('123','456') AND id IS NOT NULL")), 2);
    EXPECT_EQ(count(QStringLiteral("SMS_SYS")), 0) << "a recreated table starts empty";
    EXPECT_EQ(count(QStringLiteral("M_Money"), QStringLiteral("M_id='1001' AND M_Money=5 AND U_Name='收银员' AND Money_State=0")), 1);
    // A name longer than the old 20-character width is written into the rebuilt M_Money.
    db->exec(QStringLiteral("INSERT INTO M_Money (M_id, U_Name) VALUES ('1001', ?)"), {QStringLiteral("一位名字很长的收银员甲乙丙丁")});
    EXPECT_EQ(db->schemaVersion(), Schema::version());
    EXPECT_EQ(count(QStringLiteral("sqlite_master"), QStringLiteral("type='index' AND name='idx_Member_M_Tel'")), 1);
    // The Boolean trigger is back: a true written as -1 is stored as 1.
    db->exec(QStringLiteral("UPDATE Goods SET G_State = -1 WHERE G_id = 'G1'"));
    EXPECT_EQ(count(QStringLiteral("Goods"), QStringLiteral("G_State=1")), 1);
    EXPECT_EQ(count(QStringLiteral("Log_Work"), QStringLiteral("Content LIKE '升级数据库%'")), 1);

    // The added column takes a write at once, and the till's SQL knows it: its + joins texts.
    QCborArray p{QString(), QStringLiteral("02"), QStringLiteral("东店"), QString(), QStringLiteral("西街1号")};
    ASSERT_EQ(c->call(QStringLiteral("UpdateChainSetByID"), p).toInteger(99), 0) << RpcValue::toText(p[0]).toStdString();
    // Runs SQL through GetSearchData, loads the packet from slot 2 into a TClientDataSet, and
    // returns the first field of the first row, or an empty text when there are no rows.
    auto firstCell = [](auto &t, const QString &sql) {
        QCborArray q{QString(), sql, QCborValue()};
        EXPECT_EQ(t.call(QStringLiteral("GetSearchData"), q).toInteger(99), 0) << RpcValue::toText(q[0]).toStdString();
        TClientDataSet rows;
        rows.SetData(RpcValue::toPacket(q[2]));
        return rows.IsEmpty() ? QString() : rows.Fields(0).AsString();
    };
    // The address plus '' gives the address itself; on the older connection, the address plus
    // itself gives it twice.
    EXPECT_EQ(firstCell(*c, QStringLiteral("select Chain_Address + '' as x from ChainSet where id='02'")), QStringLiteral("西街1号"));
    // So does the connection that was open before the upgrade.
    EXPECT_EQ(firstCell(*other, QStringLiteral("select Chain_Address + Chain_Address as x from ChainSet where id='02'")),
              QStringLiteral("西街1号西街1号"));

    // A second run changes nothing, not even the log.
    const QList<QVariantList> upgraded = schemaSnapshot();
    const int logRows = count(QStringLiteral("Log_Work"));
    ASSERT_EQ(upgrade(*c), 0);
    EXPECT_EQ(schemaSnapshot(), upgraded);
    EXPECT_EQ(count(QStringLiteral("Log_Work")), logRows);
}

TEST_F(Maintenance, UpgradeOfACurrentFileChangesNothing)
{
    auto c = till(QStringLiteral("admin"), QStringLiteral("secret"));
    const QList<QVariantList> before = schemaSnapshot();
    const int logRows = count(QStringLiteral("Log_Work"));
    ASSERT_EQ(upgrade(*c), 0);
    EXPECT_EQ(schemaSnapshot(), before);
    EXPECT_EQ(count(QStringLiteral("Log_Work")), logRows);
}

TEST_F(Maintenance, UpgradeThatCannotKeepTheRowsChangesNothing)
{
    // Rows without a value for the key a rebuilt table needs: the whole upgrade goes back.
    db->exec(QStringLiteral("DROP TABLE Child_Member"));
    // Child_Member is recreated without its key column, with one row whose key can't be supplied,
    // and an index is dropped as well. The upgrade answers 1 with a reason, and the unchanged
    // snapshot shows the index was not kept either.
    db->exec(QStringLiteral("CREATE TABLE Child_Member (M_ID VARCHAR(50))"));
    db->exec(QStringLiteral("INSERT INTO Child_Member (M_ID) VALUES ('M1')"));
    db->exec(QStringLiteral("DROP INDEX idx_Member_M_Tel"));
    auto c = till(QStringLiteral("admin"), QStringLiteral("secret"));
    const QList<QVariantList> before = schemaSnapshot();

    QString reason;
    EXPECT_EQ(upgrade(*c, &reason), 1);
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(schemaSnapshot(), before);
    EXPECT_EQ(count(QStringLiteral("Child_Member")), 1);
}

} // namespace
