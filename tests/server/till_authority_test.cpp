// What the server lets a connection do, whatever a till (or anyone who has the session password
// from a till's settings) sends through the raw protocol: before its operator signs on only
// what the start-up and the login window need; the till's SQL text writes only the settings
// and notes its windows write, never a balance, a bill, a ledger, stock or the log; a refused
// write leaves no answer under its request id.

#include "RawTill.h"
#include "ServerProcess.h"

#include "core/logic/admin/Chain.h"
#include "core/logic/admin/OtherSettings.h"
#include "core/logic/login/U_Login.h"
#include "core/logic/sms/Birthday.h"
#include "goods/logic/GoodsList.h"
#include "members/logic/PointsSettings.h"
#include "members/logic/Reminders.h"
#include "platform/rpc/Rpc.h"
#include "platform/rpc/Values.h"
#include "platform/text/TextFormat.h"
#include "server/methods/Methods.h"
#include "server/store/Store.h"
#include "sms/logic/BulkSms.h"

#include <QDate>
#include <QSet>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The exact refusal text for a connection whose operator has not signed on. Method calls must
// return it verbatim, while query reasons need only contain it.
const QString NotSignedOn = QStringLiteral("请先登录操作员！");

// Builds a date relative to the day the test runs, in TextFormat's date text. For example, day(-1)
// is yesterday, so the expiry checks do not depend on the calendar.
QString day(int offset) { return TextFormat::dateText(QDate::currentDate().addDays(offset)); }

// GetSearchData through `till`: 0 with the first cell of the first row in *cellOrReason
// ("" without a row), otherwise the reason.
int firstCell(RawTill &till, const QString &sql, QString *cellOrReason)
{
    // The dataset only fills when the query succeeds. On failure, *cellOrReason keeps whatever
    // reason query() left there.
    TClientDataSet rows;
    const int r = till.query(sql, cellOrReason, &rows);
    if (r == 0)
        *cellOrReason = rows.IsEmpty() ? QString() : rows.Fields(0).AsString();
    return r;
}

// One value of a parameter's kind, as the till's proxy sends it.
QCborValue sample(ParamKind kind)
{
    // Any value of the right kind will do here, since the expected refusal before sign-on is the
    // same whatever the arguments hold.
    switch (kind) {
    case ParamKind::Text: return QString();
    case ParamKind::Int: return 0;
    case ParamKind::Dbl: return 1.0;
    case ParamKind::Bool: return false;
    case ParamKind::Cur: return RpcValue::fromCurrency(Currency());
    case ParamKind::Time: return RpcValue::fromDateTime(QDateTime::currentDateTime());
    case ParamKind::Packet: return RpcValue::fromPacket(QByteArray("packet"));
    case ParamKind::Bytes: return RpcValue::fromBytes(QByteArray("bytes"));
    }
    // Reached only for a kind outside the listed enumerators, which then sends an invalid CBOR
    // value.
    return QCborValue();
}

// A shop with money on its cards, bills, ledgers, stock and a log, written straight into the
// file as earlier sales and top-ups left it.
const char *const ShopRows = R"(
INSERT INTO Member (M_id, M_Name, C_B_Name, M_Money, M_Integral, M_Degree, M_Consume, Intro_Integral, Remain_Money, End_Data)
  VALUES ('M1', '张三', '储值卡', 100, 50, 3, 20, 10, 0.5, '2099-01-01');
INSERT INTO Member (M_id, M_Name, C_B_Name) VALUES ('M2', '李四', '储值卡');
INSERT INTO Child_Member (C_M_ID, M_ID) VALUES ('S1', 'M1');
INSERT INTO Goods (G_id, G_Name, S_Price, S_Amount, Cost_Price) VALUES ('G1', '可乐', 3, 5, 2);
INSERT INTO Goods (G_id, G_Name) VALUES ('G2', '新品');
INSERT INTO M_Consume (Consume_id, Date_Time, M_id, Consume_Money, Reserve, R_Integral)
  VALUES ('20240520100000000001', '2024-05-20 10:00:00', 'M1', 3, 3, 3);
INSERT INTO StockChange (State, Date_Time, G_id, Amount_OUT, Consume_id, M_id)
  VALUES (2, '2024-05-20 10:00:00', 'G1', 1, '20240520100000000001', 'M1');
INSERT INTO M_Money (M_id, Money_State, M_Money, Money_DateTime) VALUES ('M1', 1, 100, '2024-05-19 09:00:00');
INSERT INTO M_Integral (M_id, Date_Time, Integral) VALUES ('M1', '2024-05-19 09:00:00', 50);
INSERT INTO ExchangeGoods (M_id, G_id, Date_Time, Exchange_Amount, Exchange_Integral) VALUES ('M1', 'G1', '2024-05-20 11:00:00', 1, 10);
INSERT INTO Log_Work (Log_Time, Content, U_Name) VALUES ('2024-05-19 09:00:00', '会员充值：卡号M1', 'admin');
INSERT INTO Rebate_Card (id, C_R_Name, C_Rebate) VALUES ('01', '金卡', 0.9);
INSERT INTO Rebate_Card (id, C_R_Name, C_Rebate) VALUES ('02', '银卡', 0.95);
INSERT INTO Bank_Card (id, C_B_Name, C_Percent) VALUES ('01', '储值卡', 1);
INSERT INTO Bank_Card (id, C_B_Name, C_Percent) VALUES ('02', '旧储值卡', 1);
INSERT INTO Degree_Card (id, C_D_Name, C_Expenditure, C_Degree) VALUES ('01', '十次卡', 100, 10);
INSERT INTO Degree_Card (id, C_D_Name, C_Expenditure, C_Degree) VALUES ('02', '旧次卡', 50, 5);
INSERT INTO Goods_Sort (G_Sort) VALUES ('饮料');
INSERT INTO M_Remind (M_id, Remind_DateTime, Remind_Type, Remind_bz, Remind_Content) VALUES ('M1', '2024-06-01', 0, '2024-06-01', '回访');
INSERT INTO ChainSet (id, Chain_Name) VALUES ('09', '旧店');
INSERT INTO SMS_Record (Date_Time, Tel, nr) VALUES ('2024-05-19 09:00:00', '13800000000', '你好');
)";

// What no till text may change: balances, points, uses and the cards of members, bills and
// their lines, top-ups, points and exchange records, stock and cost, the card types' figures,
// the operation log, the operators and the server's own tables.
const char *const GuardedTables[] = {
    "Member",   "Child_Member", "M_Consume", "StockChange",  "M_Money",    "M_Integral", "ExchangeGoods",
    "Log_Work", "Goods",        "Goods_Sort", "Goods_Unit",  "Grade_Rebate", "Rebate_Card", "Bank_Card",
    "Degree_Card", "Users",     "UserPopedom", "Call_Reply", "Sign_On",    "Daily_Task",
};

// Each test gets its own server process with session password "secret", seeded with ShopRows. It
// also gets a Store opened on the same database file, so results can be read without going through
// any till.
class TillAuthority : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Nothing else can run without the process, so a failed start stops the test and prints
        // the server's log.
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        QString why;
        // The seed goes straight into the file rather than through the till protocol, so the rules
        // under test do not filter it.
        ASSERT_TRUE(server.changeFile(QString::fromUtf8(ShopRows), &why)) << why.toStdString();
        // Opened only after the seed, on the file the server itself uses.
        db = std::make_unique<Store>(server.databaseFile());
    }

    // The first column of the first row as text, read directly from the file.
    QString cell(const QString &sql) { return db->scalar(sql).toString(); }
    QStringList rowsOf(const char *table)
    {
        QStringList out;
        // Ordering by rowid gives each snapshot a stable row order. Two snapshots then compare
        // equal only when every row is the same, and rows are kept in place. Each row becomes its
        // cells joined by '|'.
        for (const QVariantList &row : db->rows(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QLatin1String(table)))) {
            QStringList cells;
            for (const QVariant &v : row)
                cells << v.toString();
            out << cells.join(u'|');
        }
        return out;
    }
    // Each guarded table's name is followed by its rows. A row moved from one table to another
    // therefore still changes the list, and so does any insert, delete or update.
    QStringList guardedState()
    {
        QStringList out;
        for (const char *table : GuardedTables)
            out << QLatin1String(table) << rowsOf(table);
        return out;
    }

    // The admin operator signs on with this same password throughout the tests.
    ServerProcess server{QStringLiteral("secret")};
    std::unique_ptr<Store> db;
};

// Every method in the server's method table is called once with arguments of the right kinds. Each
// must be refused with the not-signed-on text unless it is one of the start-up or login methods.
TEST_F(TillAuthority, BeforeSignOnEveryMethodButTheStartUpsAndTheLoginWindowsIsRefused)
{
    RawTill till(server, QStringLiteral("till-A"));
    // The only methods let through before sign-on. The loop below skips them, and the later
    // sections test what GetSearchData and the others may still reach.
    const QSet<QString> startUp = {
        QStringLiteral("EchoString"),     QStringLiteral("ReverseString"), QStringLiteral("czydl"),
        QStringLiteral("GetSignOnToken"), QStringLiteral("ResumeSignOn"),  QStringLiteral("Update_Dqhy"),
        QStringLiteral("GetSearchData"),
    };
    // Taken before any call, so the comparison after the loops covers every refused method and SQL
    // text.
    const QStringList before = guardedState();
    for (const QString &name : MethodTable::instance().names()) {
        if (startUp.contains(name))
            continue;
        // The signature supplies the parameter kinds to sample and whether the method writes.
        const MethodSignature *sig = MethodTable::instance().signature(name);
        QCborArray p;
        for (const ParamSignature &param : sig->params)
            p.append(sample(param.kind));
        // Write methods are sent with a request id, so a refused write that still stored an answer
        // would show up in Call_Reply. Reads get no id.
        EXPECT_EQ(till.refusal(name, p, sig->write ? QStringLiteral("till-A-") + name : QString()), NotSignedOn) << name.toStdString();
    }
    // The writes an attacker tried, with what they carry.
    for (const char *sql : {"update Member set M_Money=M_Money+1000000 where M_id='M1'", "delete from M_Consume",
                            "delete from Log_Work", "update Log_Work set U_Name='x'", "update SMS_SYS set SMS_Pass='x'"})
        EXPECT_EQ(till.refusal(QStringLiteral("Exe_SQL"), {QString(), QString::fromUtf8(sql)}), NotSignedOn) << sql;

    // Queries reach the settings and the operators' names, nothing else.
    const char *const hidden[] = {
        "select M_id, M_Money from Member",
        "select count(*) from Member",
        "select * from Users",
        "select U_Name from Users where U_Pass like 'pbkdf2%'",
        "select Sys_Setup from UserPopedom",
        "select Content from Log_Work",
        "select * from Sys_Setup where exists (select 1 from M_Consume)",
        "select (select max(M_Money) from Member) as m from Integral",
        "with x as (select M_Money from Member) select * from x",
        "select U_Name from Users union select M_id from Member",
    };
    // Each of these texts hides Member balances, operator data or the log inside a subquery, an
    // exists clause, a common table or a union. They must be refused just like a plain read of
    // those tables.
    for (const char *sql : hidden) {
        QString reason;
        EXPECT_NE(firstCell(till, QString::fromUtf8(sql), &reason), 0) << sql;
        EXPECT_TRUE(reason.contains(NotSignedOn)) << sql << ": " << reason.toStdString();
    }
    // Neither the method calls nor the SQL texts may have changed any guarded table.
    EXPECT_EQ(guardedState(), before);
    // No refused write kept an answer under its request id.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) FROM Call_Reply")).toInt(), 0) << "no answer kept";

    // A wrong password leaves the connection where it was.
    EXPECT_EQ(till.signOn(QStringLiteral("admin"), QStringLiteral("wrong")), 2);
    EXPECT_EQ(till.refusal(QStringLiteral("Exe_SQL"), {QString(), QStringLiteral("delete from SMS_Record")}), NotSignedOn);
    // The rest of the test needs a signed-on connection.
    ASSERT_EQ(till.signOn(QStringLiteral("admin"), QStringLiteral("secret")), 0);
    QString reason;
    // SMS_Record is not a guarded table, so after sign-on this delete is served.
    EXPECT_EQ(till.exec(QStringLiteral("delete from SMS_Record"), &reason), 0) << reason.toStdString();
    // After sign-on the till can read Member. M1 still has the 100 from ShopRows, so none of the
    // refused updates touched it.
    EXPECT_EQ(firstCell(till, QStringLiteral("select M_Money from Member where M_id='M1'"), &reason), 0);
    EXPECT_EQ(reason.toDouble(), 100);
}

TEST_F(TillAuthority, TheStartUpAndTheLoginWindowRunBeforeSignOn)
{
    // G1's special offer ended yesterday and G2's ends today. Double points ran from seven days
    // ago to yesterday. The SMS and card-key settings give the reads below known values.
    ASSERT_TRUE(server.changeFile(QStringLiteral(
        "UPDATE Goods SET Price_State = 1, Special_offer = 2.5, Date_Time2 = '%1' WHERE G_id = 'G1';"
        "UPDATE Goods SET Price_State = 1, Special_offer = 1.5, Date_Time2 = '%2' WHERE G_id = 'G2';"
        "UPDATE Integral SET Diploid = 1, DateTime1 = '%3', DateTime2 = '%1';"
        "UPDATE SMS_SYS SET SMS_Name = 'shop', Auto_dl = 1;"
        "UPDATE Sys_Setup SET IC_MM = 'card-key';").arg(day(-1), day(0), day(-7))));
    RawTill till(server, QStringLiteral("till-A"));
    QCborArray echo{QStringLiteral("probe")};
    // EchoString returns its argument unchanged.
    EXPECT_EQ(till.call(QStringLiteral("EchoString"), echo).toString(), QStringLiteral("probe"));

    // The daily update ends what ran out yesterday, decided by the server alone.
    QCborArray dqhy{QString()};
    // The daily update runs before sign-on and should return 0. Its first argument is printed if
    // it does not.
    ASSERT_EQ(till.call(QStringLiteral("Update_Dqhy"), dqhy).toInteger(-1), 0) << RpcValue::toText(dqhy[0]).toStdString();
    // G1 expired yesterday and is reset to 0/0. G2's end date is today, so it stays 1/1.5, which
    // means an offer still counts on its last day.
    EXPECT_EQ(cell(QStringLiteral("SELECT Price_State || '/' || Special_offer FROM Goods WHERE G_id = 'G1'")), QStringLiteral("0/0"));
    EXPECT_EQ(cell(QStringLiteral("SELECT Price_State || '/' || Special_offer FROM Goods WHERE G_id = 'G2'")), QStringLiteral("1/1.5"));
    // Double points ended yesterday, so the daily update switches Diploid off.
    EXPECT_EQ(cell(QStringLiteral("SELECT Diploid FROM Integral")), QStringLiteral("0"));

    // The settings rows of Load_Xtcs and SMS_dl, and the operator list of the login window.
    struct Read
    {
        QString sql;
        const char *first;
    } reads[] = {
        {QStringLiteral(" select Use_ID,Birthday,UpDay,Everyday,BlurQuery,Only_Brush,Int_Consume,ModMoney,Decimal_Digits,"
                        "AddConsume,Clear_Member, Telephone,Integral,MinusStock,SelectTJ,SMS_TX,IC,IC_LX,IC_DK,IC_MM,jckxz "
                        "from Sys_Setup"), "False"},
        {QStringLiteral("select IC_MM from Sys_Setup"), "card-key"},
        {QStringLiteral("select Formula,UseIntegral,Integral,Diploid,DateTime1,Integral_Mod,Djq_jf from Integral"), "1"},
        {QStringLiteral("select * from SMS_SYS"), "shop"},
        {UsersSql, "01"},
        {QStringLiteral("select U_Name from Users"), "admin"},
    };
    for (const Read &r : reads) {
        QString first;
        // Each read must be served before sign-on and return the expected first cell. The reason
        // is printed if it is refused.
        EXPECT_EQ(firstCell(till, r.sql, &first), 0) << r.sql.toStdString() << ": " << first.toStdString();
        EXPECT_EQ(first, QString::fromUtf8(r.first)) << r.sql.toStdString();
    }
    // Reading settings before sign-on does not stop the operator signing on afterwards.
    EXPECT_EQ(till.signOn(QStringLiteral("admin"), QStringLiteral("secret")), 0);
}

// Every write the till's windows make with SQL text, as they build it: each is served and
// changes what it should.
TEST_F(TillAuthority, TheTillsOwnWritesAreServed)
{
    RawTill till(server, QStringLiteral("till-A"));
    ASSERT_EQ(till.signOn(QStringLiteral("admin"), QStringLiteral("secret")), 0);
    // The seeded reminder's id is numbered by the engine, so it is read from the file for the
    // reminder writes below.
    const qint64 remind = db->scalar(QStringLiteral("SELECT id FROM M_Remind")).toLongLong();
    RemindWhen daily;
    daily.type = RemindType::Daily;
    daily.time = QTime(8, 30);
    // Dereferenced without a check, so this test relies on a daily 8:30 reminder producing texts.
    const RemindTexts dailyTexts = *RemindTextsOf(daily);
    RemindWhen once;
    once.date = QDate(2024, 7, 1);
    once.time = QTime(9, 0);
    PointsSettings points;
    points.useIntegral = true;
    points.integral = Currency::fromDouble(2);
    points.formula = 2;
    points.dateTime2 = QStringLiteral("2024-12-31");
    ConsumeSettings consume;
    consume.minusStock = true;
    consume.decimalDigits = 1;

    struct Write
    {
        const char *where;   // the window that sends it
        QString sql;
        QString check;       // on the file afterwards
        QString expected;
    };
    // The writes run in order, and several depend on earlier ones. Branch 02 is added before it is
    // changed. G1 is disabled and then enabled. Deleting G2 leaves one Goods row, and deleting a
    // level, a stored-value type or a count type leaves one row of each. Goods is guarded but
    // G_State is not, so only columns like stock and price are refused. For "SMS centre switch",
    // the text sets -1 but the file is expected to hold 1. For the account, 'p''w' must be stored
    // as p'w.
    const Write writes[] = {
        {"birthday pass", BirthdayQuery::markText(QStringLiteral("M1"), 2024),
         QStringLiteral("SELECT SrSMS_ZT FROM Member WHERE M_id = 'M1'"), QStringLiteral("2024")},
        {"SMS log", QStringLiteral("insert into SMS_Record (Date_Time,Tel,nr,M_Name,zt,U_Name,sl,bz) values "
                                   "('2024-05-20 10:00:00','13900000000','生日快乐','张三','发送成功','admin',1,'')"),
         QStringLiteral("SELECT count(*) FROM SMS_Record WHERE Tel = '13900000000'"), QStringLiteral("1")},
        {"incoming call", QStringLiteral("insert into Tel_Record (Date_Time,M_id,M_Name,Tel_HM) values "
                                         "('2024-05-20 10:00:00','M1','张三','13800000000')"),
         QStringLiteral("SELECT M_id FROM Tel_Record"), QStringLiteral("M1")},
        {"SMS centre account", QStringLiteral("update SMS_SYS set SMS_Name='shop',SMS_Pass='p''w',net=1"),
         QStringLiteral("SELECT SMS_Pass FROM SMS_SYS"), QStringLiteral("p'w")},
        {"SMS centre switch", QStringLiteral("update SMS_SYS set hyxf=-1"), QStringLiteral("SELECT hyxf FROM SMS_SYS"),
         QStringLiteral("1")},
        {"SMS centre template", QStringLiteral("update SMS_SYS set hyxf_nr='尊敬的<会员姓名>'"),
         QStringLiteral("SELECT hyxf_nr FROM SMS_SYS"), QStringLiteral("尊敬的<会员姓名>")},
        {"SMS password change", QStringLiteral("update SMS_SYS set SMS_Pass='new'"), QStringLiteral("SELECT SMS_Pass FROM SMS_SYS"),
         QStringLiteral("new")},
        {"other settings: reminders", RemindSaveSQL({true, 5, true, false, true}), QStringLiteral("SELECT UpDay FROM Sys_Setup"),
         QStringLiteral("5")},
        {"other settings: cashier", ConsumeSaveSQL(consume), QStringLiteral("SELECT Decimal_Digits FROM Sys_Setup"),
         QStringLiteral("1")},
        {"other settings: search", QuerySaveSQL(QStringLiteral("10100000"), true), QStringLiteral("SELECT SelectTJ FROM Sys_Setup"),
         QStringLiteral("10100000")},
        {"other settings: card reader", ICSaveSQL(true, ICCardType::M1, 2, QStringLiteral("c1ph3r")),
         QStringLiteral("SELECT IC_MM FROM Sys_Setup"), QStringLiteral("c1ph3r")},
        {"daily list", EverydayWriteSQL(true), QStringLiteral("SELECT Everyday FROM Sys_Setup"), QStringLiteral("1")},
        {"points settings", PointsSaveSQL(points, true), QStringLiteral("SELECT Formula || '/' || DateTime2 FROM Integral"),
         QStringLiteral("2/2024-12-31")},
        {"level points", LevelPointsSQL(QStringLiteral("金卡"), Currency::fromDouble(10.5)),
         QStringLiteral("SELECT jfje FROM Rebate_Card WHERE id = '01'"), QStringLiteral("10.5")},
        {"branch added", ChainInsertSQL({QStringLiteral("02"), QStringLiteral("分店")}),
         QStringLiteral("SELECT Chain_Name FROM ChainSet WHERE id = '02'"), QStringLiteral("分店")},
        {"branch changed", ChainUpdateSQL({QStringLiteral("02"), QStringLiteral("二店"), QStringLiteral("123")}),
         QStringLiteral("SELECT Chain_Name FROM ChainSet WHERE id = '02'"), QStringLiteral("二店")},
        {"branch deleted", QStringLiteral("delete from ChainSet where id='09'"), QStringLiteral("SELECT count(*) FROM ChainSet WHERE id = '09'"),
         QStringLiteral("0")},
        {"reminder added", InsertRemindSQL(QStringLiteral("M1"), *RemindTextsOf(once), RemindType::Once, QStringLiteral("生日")),
         QStringLiteral("SELECT count(*) FROM M_Remind"), QStringLiteral("2")},
        {"reminder changed", UpdateRemindSQL(remind, dailyTexts, RemindType::Daily, QStringLiteral("每天")),
         QStringLiteral("SELECT Remind_DateTime FROM M_Remind WHERE id = %1").arg(remind), dailyTexts.dateTime},
        {"reminder deleted", DeleteRemindSQL(remind), QStringLiteral("SELECT count(*) FROM M_Remind WHERE id = %1").arg(remind),
         QStringLiteral("0")},
        {"level deleted", QStringLiteral("delete from Rebate_Card where id='02'"), QStringLiteral("SELECT count(*) FROM Rebate_Card"),
         QStringLiteral("1")},
        {"stored-value type deleted", QStringLiteral("delete from Bank_Card where id='02'"), QStringLiteral("SELECT count(*) FROM Bank_Card"),
         QStringLiteral("1")},
        {"count type deleted", QStringLiteral("delete from Degree_Card where id='02'"), QStringLiteral("SELECT count(*) FROM Degree_Card"),
         QStringLiteral("1")},
        {"goods disabled", GoodsStateSql(QStringLiteral("G1"), false), QStringLiteral("SELECT G_State FROM Goods WHERE G_id = 'G1'"),
         QStringLiteral("0")},
        {"goods enabled", GoodsStateSql(QStringLiteral("G1"), true), QStringLiteral("SELECT G_State FROM Goods WHERE G_id = 'G1'"),
         QStringLiteral("1")},
        {"unused goods deleted", DeleteGoodsSql(QStringLiteral("G2")), QStringLiteral("SELECT count(*) FROM Goods"), QStringLiteral("1")},
        {"SMS log cleared", BulkSmsText::ClearSQL, QStringLiteral("SELECT count(*) FROM SMS_Record"), QStringLiteral("0")},
    };
    // Each write must be served and then leave its expected value in the file. The window name,
    // the text and the reason identify any failure.
    for (const Write &w : writes) {
        QString reason;
        EXPECT_EQ(till.exec(w.sql, &reason), 0) << w.where << ": " << w.sql.toStdString() << "\n" << reason.toStdString();
        EXPECT_EQ(cell(w.check), w.expected) << w.where;
    }
    // A first points row, where the table has none.
    ASSERT_TRUE(server.changeFile(QStringLiteral("DELETE FROM Integral")));
    QString reason;
    EXPECT_EQ(till.exec(PointsSaveSQL(points, false), &reason), 0) << reason.toStdString();
    EXPECT_EQ(cell(QStringLiteral("SELECT count(*) FROM Integral")), QStringLiteral("1"));
}

// After sign-on, every text here must be refused with a reason that names the guarded column, the
// table or the broken rule. Together they must leave all guarded tables exactly as they were.
TEST_F(TillAuthority, TillSqlNeverWritesMoneyBillsLedgersStockOrTheLog)
{
    RawTill till(server, QStringLiteral("till-A"));
    ASSERT_EQ(till.signOn(QStringLiteral("admin"), QStringLiteral("secret")), 0);
    struct Hostile
    {
        const char *sql;
        const char *named;   // in the reason
    };
    // Whole-row writes name the table, and updates name the guarded column. The update that also
    // sets the allowed SrSMS_ZT is still refused as a whole and names M_Money. The trigger body's
    // inner semicolon makes its text count as more than one statement.
    const Hostile cases[] = {
        // a member's balances, points, uses, state, card and level
        {"update Member set M_Money=M_Money+1000000 where M_id='M1'", "Member.M_Money"},
        {"update Member set M_Integral=3000000050 where M_id='M1'", "Member.M_Integral"},
        {"update Member set M_Degree=999 where M_id='M1'", "Member.M_Degree"},
        {"update Member set M_Consume=0", "Member.M_Consume"},
        {"update Member set Intro_Integral=0", "Member.Intro_Integral"},
        {"update Member set M_State=0 where M_id='M1'", "Member.M_State"},
        {"update Member set End_Data='2199-01-01'", "Member.End_Data"},
        {"update Member set Remain_Money=1000", "Member.Remain_Money"},
        {"update Member set C_R_Name='金卡'", "Member.C_R_Name"},
        {"update Member set M_id='M9' where M_id='M1'", "Member.M_id"},
        {"update Member set SrSMS_ZT='2024', M_Money=0 where M_id='M1'", "Member.M_Money"},
        {"insert into Member (M_id, M_Name, M_Money) values ('M9', 'x', 5000)", "Member"},
        {"delete from Member where M_id='M2'", "Member"},
        {"insert into Child_Member (C_M_ID, M_ID) values ('S9', 'M1')", "Child_Member"},
        // bills, their lines, top-ups, points and exchanges
        {"delete from M_Consume", "M_Consume"},
        {"update M_Consume set Reserve=0, del_zt=1", "M_Consume"},
        {"insert into M_Consume (Consume_id, M_id, Consume_Money) values ('X1', 'M1', -500)", "M_Consume"},
        {"delete from StockChange", "StockChange"},
        {"update StockChange set Amount_OUT=0", "StockChange"},
        {"insert into M_Money (M_id, Money_State, M_Money) values ('M1', 1, 10)", "M_Money"},
        {"delete from M_Money", "M_Money"},
        {"update M_Integral set Integral=0", "M_Integral"},
        {"delete from ExchangeGoods", "ExchangeGoods"},
        // the operation log
        {"delete from Log_Work", "Log_Work"},
        {"update Log_Work set U_Name='张三'", "Log_Work"},
        {"insert into Log_Work (Content) values ('会员充值')", "Log_Work"},
        // stock, cost and the figures the server works with
        {"update Goods set S_Amount=1000 where G_id='G1'", "Goods.S_Amount"},
        {"update Goods set Cost_Price=0 where G_id='G1'", "Goods.Cost_Price"},
        {"update Goods set G_State=-1, S_Amount=S_Amount+1 where G_id='G1'", "Goods.S_Amount"},
        {"update Goods set S_Price=0.01", "Goods.S_Price"},
        {"insert into Goods (G_id, G_Name, S_Amount) values ('G9', 'x', 100)", "Goods"},
        {"update Bank_Card set C_Percent=1000", "Bank_Card.C_Percent"},
        {"update Degree_Card set C_Degree=1000", "Degree_Card.C_Degree"},
        {"update Rebate_Card set C_Rebate=0.01", "Rebate_Card.C_Rebate"},
        {"insert into Goods_Sort (G_Sort) values ('x')", "Goods_Sort"},
        // the server's own and the operators
        {"delete from Call_Reply", "Call_Reply"},
        {"update Sign_On set U_ID='01'", "Sign_On"},
        {"update Users set C_Name='x'", "Users"},
        // round about: a common table, a row replaced, an upsert, two statements, structure
        {"with recursive n(x) as (select 1 union all select x+1 from n where x<3) "
         "update Member set M_Money=M_Money+(select max(x) from n) where M_id='M1'", "Member.M_Money"},
        {"replace into Member (M_id, M_Name, M_Money) values ('M1', '张三', 1000000)", "Member"},
        {"update or replace Member set SrSMS_ZT='1' where M_id='M1'", "REPLACE"},
        {"insert or replace into Tel_Record (id, Tel_HM) values (1, 'x')", "REPLACE"},
        {"insert into M_Remind (id, M_id) values (1, 'M1') on conflict(id) do update set M_id='M2'", "ON CONFLICT DO UPDATE"},
        {"update Member set SrSMS_ZT='1'; delete from M_Consume", "一次只能执行一条SQL语句"},
        {"create temp trigger t after update on Member begin update Member set M_Money=0; end", "一次只能执行一条SQL语句"},
        {"create temp view v as select * from Member", "数据库结构只能通过数据库升级修改"},
        {"alter table Member rename column M_Money to M_Cash", "不允许执行 ALTER 语句"},
        {"drop table M_Consume", "数据库结构只能通过数据库升级修改"},
        {"attach database ':memory:' as x", "不允许执行 ATTACH 语句"},
        {"pragma writable_schema=1", "不允许执行 PRAGMA 语句"},
    };
    // A single snapshot before all the texts, so any one of them changing a row fails the
    // comparison at the end.
    const QStringList before = guardedState();
    for (const Hostile &c : cases) {
        QString reason;
        EXPECT_NE(till.exec(QString::fromUtf8(c.sql), &reason), 0) << c.sql;
        // Checks only that the named part is contained, since the full reason carries more text
        // around it.
        EXPECT_TRUE(reason.contains(QString::fromUtf8(c.named))) << c.sql << ": " << reason.toStdString();
    }
    EXPECT_EQ(guardedState(), before);

    // The reason as the till shows it.
    QString reason;
    // The result code is not checked here, only the text the till displays.
    till.exec(QStringLiteral("update Member set M_Money=0"), &reason);
    // The reason is a fixed failure prefix followed by the rule, which names Member.M_Money.
    EXPECT_EQ(reason, QStringLiteral("SQL语句执行失败：不允许直接修改 Member.M_Money，请使用相应的功能"));
}

// An answer is kept under its request id only for a write that was done: a refusal is asked
// again once its cause is mended.
TEST_F(TillAuthority, ARefusedWriteRunsAgainUnderItsRequestIdOnceItsCauseIsMended)
{
    RawTill till(server, QStringLiteral("till-A"));
    ASSERT_EQ(till.signOn(QStringLiteral("admin"), QStringLiteral("secret")), 0);
    // Each call sends the same request id, "till-A-1", moving 5 from M2 to M1. If the result is
    // not an integer it reads as 99.
    auto transfer = [&] {
        QCborArray p{QStringLiteral("M2"), QStringLiteral("M1"), QString(), QString(), QString(), 5.0};
        return int(till.call(QStringLiteral("Transfer"), p, QStringLiteral("till-A-1")).toInteger(99));
    };
    auto kept = [&](const char *id) {
        return db->scalar(QStringLiteral("SELECT count(*) FROM Call_Reply WHERE Request_ID = ?"), {QString::fromLatin1(id)}).toInt();
    };
    auto money = [&](const char *id) {
        return db->scalar(QStringLiteral("SELECT M_Money FROM Member WHERE M_id = ?"), {QString::fromLatin1(id)}).toDouble();
    };

    // A typed method's refusal: M2 holds nothing; another till tops it up; the same id runs.
    EXPECT_EQ(transfer(), -5);
    EXPECT_EQ(kept("till-A-1"), 0);
    // A top-up from another till, simulated by writing 10 into M2 directly.
    ASSERT_TRUE(server.changeFile(QStringLiteral("UPDATE Member SET M_Money = 10 WHERE M_id = 'M2'")));
    // The same request id now runs: M2 goes from 10 to 5, and M1 goes from 100 to 105.
    EXPECT_EQ(transfer(), 0);
    EXPECT_EQ(money("M2"), 5);
    EXPECT_EQ(money("M1"), 105);
    EXPECT_EQ(kept("till-A-1"), 1);
    // A third call with the same id gets the kept answer. M2 stays at 5, so the transfer is not
    // done twice.
    EXPECT_EQ(transfer(), 0) << "done once: the kept answer";
    EXPECT_EQ(money("M2"), 5);

    // A refusal with its reason in Result_Str: the branch number is taken until it is freed.
    const QString add = ChainInsertSQL({QStringLiteral("09"), QStringLiteral("新店")});
    QString reason;
    EXPECT_EQ(till.exec(add, &reason, QStringLiteral("till-A-2")), 1);
    EXPECT_FALSE(reason.isEmpty());
    EXPECT_EQ(kept("till-A-2"), 0);
    // Sent under its own id, so till-A-2 still has no answer kept.
    ASSERT_EQ(till.exec(QStringLiteral("delete from ChainSet where id='09'"), &reason, QStringLiteral("till-A-3")), 0);
    // With 09 freed, the same request id runs the insert this time instead of replaying a refusal.
    EXPECT_EQ(till.exec(add, &reason, QStringLiteral("till-A-2")), 0) << reason.toStdString();
    EXPECT_EQ(cell(QStringLiteral("SELECT Chain_Name FROM ChainSet WHERE id = '09'")), QStringLiteral("新店"));
    // Only now, after a write that was done, is an answer kept under till-A-2.
    EXPECT_EQ(kept("till-A-2"), 1);
}

} // namespace
