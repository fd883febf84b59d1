// Top-ups on the real server: what a stored-value and a count top-up put on the card, the
// points they earn, the operator and branch they record, the packets refused with nothing
// written, and two tills topping up and spending one balance at once.

#include "../server/SaleTill.h"

#include "members/logic/TopUp.h"
#include "rules/Rights.h"
#include "server/store/Store.h"

#include <gtest/gtest.h>

#include <QFile>

#include <barrier>
#include <thread>

using namespace SaleTest;

namespace {

// The shop of the sale tests, with card types: 00001 holds the stored-value type VIP卡
// (factor 1.1) and the count type 洗车卡 (100.00 for 10 uses); 00002 holds neither; the
// disabled 00003 and the expired 00004 hold VIP卡.
class TopUpServer : public ShopTest
{
protected:
    void SetUp() override
    {
        ShopTest::SetUp();
        if (HasFatalFailure())
            return;
        db->exec(QStringLiteral("INSERT INTO Bank_Card (id, C_B_Name, C_Class, C_Percent, C_Bz) VALUES ('1', 'VIP卡', 1, 1.1, '')"));
        db->exec(QStringLiteral("INSERT INTO Degree_Card (id, C_D_Name, C_Expenditure, C_Degree, C_Bz) VALUES ('1', '洗车卡', 100, 10, '')"));
        db->exec(QStringLiteral("UPDATE Member SET C_B_Name = 'VIP卡', C_D_Name = '洗车卡', M_Degree = 5 WHERE M_id = '00001'"));
        db->exec(QStringLiteral("UPDATE Member SET C_B_Name = 'VIP卡' WHERE M_id = '00003'"));
        db->exec(QStringLiteral("INSERT INTO Member (M_id, M_Name, C_R_Name, C_B_Name, M_Money, M_State, End_Data) VALUES "
                                "('00004', '赵六', '普通会员', 'VIP卡', 10, 0, ?)"),
                 {QDate::currentDate().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"))});
    }

    static TopUpEntry stored(Currency paid, Currency put, const QString &member = QStringLiteral("00001"))
    {
        TopUpEntry e;
        e.cardNo = member;
        e.paid = paid;
        e.stored = put;
        e.remark = QStringLiteral("现金");
        return e;
    }
    static TopUpEntry count(Currency paid, int uses, const QString &member = QStringLiteral("00001"))
    {
        TopUpEntry e;
        e.kind = TopUpKind::CountCard;
        e.cardNo = member;
        e.paid = paid;
        e.uses = uses;
        return e;
    }
    // The packet names another operator and branch: the server records the signed-on ones.
    static QByteArray packetOf(const TopUpEntry &e) { return TopUpPacket(e, QStringLiteral("冒名"), QStringLiteral("冒名店")); }
    static int send(Till &till, const QByteArray &packet, QString *reason = nullptr)
    {
        QCborArray p{QString(), RpcValue::fromPacket(packet)};
        const int r = int(till.call(QStringLiteral("Update_Member_Money_PC"), p).toInteger(-99));
        if (reason)
            *reason = RpcValue::toText(p[0]);
        return r;
    }
    int send(const TopUpEntry &e, QString *reason = nullptr) { return send(*till, packetOf(e), reason); }

    QString text(const QString &sql) { return db->scalar(sql).toString(); }
    double number(const QString &sql) { return db->scalar(sql).toDouble(); }
    // Everything a top-up may change.
    QString snapshot()
    {
        QStringList rows;
        for (const QVariantList &r : db->rows(QStringLiteral("SELECT M_id, M_Money, M_Degree, M_Integral FROM Member ORDER BY M_id")))
            rows << r[0].toString() + u':' + r[1].toString() + u':' + r[2].toString() + u':' + r[3].toString();
        rows << text(QStringLiteral("SELECT count(*) FROM M_Money")) << text(QStringLiteral("SELECT count(*) FROM Log_Work"));
        return rows.join(u'|');
    }
};

Currency yuan(const char *text)
{
    Currency c;
    Currency::fromString(QString::fromLatin1(text), &c);
    return c;
}

TEST_F(TopUpServer, StoredValueTopUpsAddPaidAndBonusAndEarnPointsByTheStoredValueRule)
{
    db->exec(QStringLiteral("UPDATE Rebate_Card SET jfje = 4 WHERE C_R_Name = '普通会员'"));
    const struct
    {
        const char *what;
        int formula, useIntegral, mode;
        double perPoint;
        qint64 points;
    } cases[] = {
        {"points when topping up, by amount", 0, -1, 1, 10, 10},
        {"points both ways, the fraction dropped", 2, -1, 1, 3, 33},
        {"points when spending only", 1, -1, 1, 10, 0},
        {"goods points off", 0, 0, 1, 10, 0},
        {"by the member's level", 0, 0, 2, 0, 25},
    };
    for (const auto &c : cases) {
        db->exec(QStringLiteral("UPDATE Member SET M_Money = 100, M_Integral = 50 WHERE M_id = '00001'"));
        db->exec(QStringLiteral("DELETE FROM M_Money"));
        db->exec(QStringLiteral("UPDATE Integral SET Formula = ?, UseIntegral = ?, Integral_Mod = ?, Integral = ?"),
                 {c.formula, c.useIntegral, c.mode, c.perPoint});
        const int logs = int(number(QStringLiteral("SELECT count(*) FROM Log_Work")));
        QString reason;
        ASSERT_EQ(send(stored(yuan("100"), yuan("110")), &reason), 0) << c.what << ": " << reason.toStdString();
        EXPECT_EQ(number(QStringLiteral("SELECT M_Money FROM Member WHERE M_id = '00001'")), 210) << c.what;
        EXPECT_EQ(number(QStringLiteral("SELECT M_Integral FROM Member WHERE M_id = '00001'")), 50 + c.points) << c.what;
        const QList<QVariantList> row = db->rows(QStringLiteral(
            "SELECT M_id, Money_State, M_Money, Preferential_Money, M_Degree, Money_Bz, U_Name, C_Name, Integral, Money_DateTime FROM M_Money"));
        ASSERT_EQ(row.size(), 1) << c.what;
        EXPECT_EQ(row[0][0].toString(), QStringLiteral("00001"));
        EXPECT_EQ(row[0][1].toInt(), 1);
        EXPECT_EQ(row[0][2].toDouble(), 100);
        EXPECT_EQ(row[0][3].toDouble(), 10);
        EXPECT_EQ(row[0][4].toInt(), 0);
        EXPECT_EQ(row[0][5].toString(), QStringLiteral("现金"));
        EXPECT_EQ(row[0][6].toString(), QStringLiteral("admin")) << "the signed-on operator, not the packet's";
        EXPECT_EQ(row[0][7].toString(), QStringLiteral("总店")) << "the operator's branch, not the packet's";
        EXPECT_EQ(row[0][8].toLongLong(), c.points) << c.what;
        EXPECT_TRUE(row[0][9].toString().startsWith(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
        EXPECT_EQ(number(QStringLiteral("SELECT count(*) FROM Log_Work")), logs + 1) << c.what;
    }
}

TEST_F(TopUpServer, CountTopUpsAddUsesAndNothingElse)
{
    db->exec(QStringLiteral("UPDATE Integral SET Formula = 0, UseIntegral = -1, Integral_Mod = 1, Integral = 1"));
    QString reason;
    ASSERT_EQ(send(count(yuan("250"), 20), &reason), 0) << reason.toStdString();
    EXPECT_EQ(number(QStringLiteral("SELECT M_Degree FROM Member WHERE M_id = '00001'")), 25);
    EXPECT_EQ(number(QStringLiteral("SELECT M_Money FROM Member WHERE M_id = '00001'")), 100);
    EXPECT_EQ(number(QStringLiteral("SELECT M_Integral FROM Member WHERE M_id = '00001'")), 50) << "uses earn no points";
    EXPECT_EQ(text(QStringLiteral("SELECT Money_State || '/' || M_Money || '/' || Preferential_Money || '/' || M_Degree || '/' || Integral "
                                  "FROM M_Money")),
              QStringLiteral("2/250/0/20/0"));
    EXPECT_EQ(text(QStringLiteral("SELECT Content FROM Log_Work ORDER BY id DESC LIMIT 1")),
              QStringLiteral("会员交费：卡号00001，计次卡交费250.00，可用次数20"));
}

// A packet of the till's own layout with one change made to it.
QByteArray alteredPacket(const std::function<void(std::vector<FieldDef> &)> &fields,
                         const std::function<void(TClientDataSet &)> &rows)
{
    std::vector<FieldDef> defs = {
        {QStringLiteral("M_id"), FieldType::String, 50},   {QStringLiteral("zt"), FieldType::Integer, 0},
        {QStringLiteral("Money_State"), FieldType::Integer, 0}, {QStringLiteral("M_Money"), FieldType::Currency, 0},
        {QStringLiteral("Preferential_Money"), FieldType::Currency, 0}, {QStringLiteral("M_Degree"), FieldType::Integer, 0},
        {QStringLiteral("Money_Bz"), FieldType::String, 300}, {QStringLiteral("U_Name"), FieldType::String, 50},
        {QStringLiteral("C_Name"), FieldType::String, 50},
    };
    if (fields)
        fields(defs);
    TClientDataSet ds;
    for (const FieldDef &f : defs)
        ds.AddFieldDef(f.name, f.type, f.size);
    ds.CreateDataSet();
    auto row = [&] {
        ds.Append();
        auto set = [&](const char *name, const QVariant &v) {
            TField f = ds.FindField(QLatin1String(name));
            if (f.Index() >= 0)
                f.SetValue(v);
        };
        set("M_id", QStringLiteral("00001"));
        set("zt", 0);
        set("Money_State", 1);
        set("M_Money", 10.0);
        set("Preferential_Money", 0.0);
        set("M_Degree", 0);
        set("Money_Bz", QString());
        ds.Post();
    };
    row();
    if (rows) {
        ds.First();
        ds.Edit();
        rows(ds);
        ds.Post();
    }
    return ds.Data();
}

TEST_F(TopUpServer, BadTopUpsAreRefusedWithNothingWritten)
{
    const QString before = snapshot();
    const struct
    {
        const char *what;
        QByteArray packet;
        const char *reason;
    } cases[] = {
        {"unknown member", packetOf(stored(yuan("10"), yuan("10"), QStringLiteral("99999"))), "会员卡号不存在"},
        {"disabled member", packetOf(stored(yuan("10"), yuan("10"), QStringLiteral("00003"))), "该会员已经被禁用"},
        {"expired member", packetOf(stored(yuan("10"), yuan("10"), QStringLiteral("00004"))), "该会员已经过期"},
        {"no stored-value card", packetOf(stored(yuan("10"), yuan("10"), QStringLiteral("00002"))), "没有使用储值卡"},
        {"no count card", packetOf(count(yuan("10"), 1, QStringLiteral("00002"))), "没有使用计次卡"},
        {"nothing paid", packetOf(stored(yuan("0"), yuan("10"))), "交费金额必须大于0"},
        {"a negative payment", packetOf(stored(yuan("-5"), yuan("-5.5"))), "交费金额必须大于0"},
        {"nothing stored", packetOf(stored(yuan("10"), yuan("0"))), "实际卡内存入金额必须大于0"},
        {"a negative count payment", packetOf(count(yuan("-100"), 10)), "交费金额必须大于0"},
        {"no uses", packetOf(count(yuan("99.99"), 0)), "可用次数必须大于0"},
        {"negative uses", packetOf(count(yuan("10"), -3)), "可用次数必须大于0"},
        {"a bonus on uses", alteredPacket({}, [](TClientDataSet &ds) {
             ds.FieldByName(QStringLiteral("Money_State")).SetAsInteger(2);
             ds.FieldByName(QStringLiteral("M_Degree")).SetAsInteger(10);
             ds.FieldByName(QStringLiteral("Preferential_Money")).SetAsFloat(5);
         }), "计次卡交费没有优惠金额"},
        {"an unknown kind", alteredPacket({}, [](TClientDataSet &ds) { ds.FieldByName(QStringLiteral("Money_State")).SetAsInteger(3); }),
         "交费类别不正确"},
        {"a missing field", alteredPacket([](std::vector<FieldDef> &f) { f.erase(f.begin() + 3); }, {}), "缺少字段“M_Money”"},
        {"an amount as text", alteredPacket([](std::vector<FieldDef> &f) { f[3].type = FieldType::String; f[3].size = 20; }, {}),
         "字段“M_Money”的类型不正确"},
        {"a remark over 100 bytes", alteredPacket({}, [](TClientDataSet &ds) {
             ds.FieldByName(QStringLiteral("Money_Bz")).SetAsString(QString(51, QChar(0x5907)));
         }), "交费备注超过100个字节"},
        {"an empty card number", alteredPacket({}, [](TClientDataSet &ds) { ds.FieldByName(QStringLiteral("M_id")).SetAsString(QStringLiteral("  ")); }),
         "会员卡号不正确"},
        {"two rows", [] {
             TClientDataSet ds;
             ds.SetData(TopUpPacket(stored(yuan("10"), yuan("10")), QString(), QString()));
             ds.Append();
             ds.FieldByName(QStringLiteral("M_id")).SetAsString(QStringLiteral("00001"));
             ds.Post();
             return ds.Data();
         }(), "交费信息应为一行"},
        {"not a packet", QByteArray("\x01\x02\x03", 3), "交费信息不正确"},
    };
    for (const auto &c : cases) {
        QString reason;
        EXPECT_EQ(send(*till, c.packet, &reason), 1) << c.what;
        EXPECT_TRUE(reason.contains(QString::fromUtf8(c.reason))) << c.what << ": " << reason.toStdString();
        EXPECT_EQ(snapshot(), before) << c.what;
    }

    Till stranger(server, QStringLiteral("till-2"));
    EXPECT_THROW(send(stranger, packetOf(stored(yuan("10"), yuan("10")))), Rpc::RemoteError) << "not signed on";
    EXPECT_EQ(snapshot(), before);
}

// The amount stored and the uses are the server's figures (paid × the type's factor, whole
// packages of the count type); another figure needs the right the dialog needs to edit it.
// The amounts paid and stored are to the cent and at most max_topup, as the dialog bounds them.
TEST_F(TopUpServer, TheServerDecidesTheAmountStoredAndTheUsesUnlessTheOperatorMayChangeThem)
{
    // Every Member flag but the two that edit the figures; and one with all of them.
    auto clerk = operatorTill(QStringLiteral("11"), QStringLiteral("小王"), {QString(), QStringLiteral("111111111111111")});
    auto editor = operatorTill(QStringLiteral("12"), QStringLiteral("小李"), {QString(), QStringLiteral("11111111111111111")});
    ASSERT_FALSE(HasFailure());
    const struct
    {
        const char *what;
        Till &by;
        TopUpEntry entry;
        const char *refusal;   // nullptr: accepted
        double money, uses;    // what the member gains
    } cases[] = {
        {"a cent paid for a billion stored", *clerk, stored(yuan("0.01"), yuan("1000000000")), "您没有权限操作该功能！", 0, 0},
        {"the factor's figure", *clerk, stored(yuan("100"), yuan("110")), nullptr, 110, 0},
        {"to the cent as the dialog shows it", *clerk, stored(yuan("33.33"), yuan("36.66")), nullptr, 36.66, 0},
        {"less than the factor's figure", *clerk, stored(yuan("100"), yuan("100")), "您没有权限操作该功能！", 0, 0},
        {"whole packages", *clerk, count(yuan("250"), 20), nullptr, 0, 20},
        {"more uses than paid for", *clerk, count(yuan("250"), 25), "您没有权限操作该功能！", 0, 0},
        {"a changed amount with the right", *editor, stored(yuan("100"), yuan("150")), nullptr, 150, 0},
        {"changed uses with the right", *editor, count(yuan("250"), 25), nullptr, 0, 25},
        {"admin holds every right", *till, stored(yuan("100"), yuan("120")), nullptr, 120, 0},
        {"a changed amount past the bound", *editor, stored(yuan("0.01"), yuan("1000000000")),
         "实际卡内存入金额不能大于1000000.00元", 0, 0},
        {"a changed amount below a cent", *editor, stored(yuan("100"), yuan("100.005")), "实际卡内存入金额最多两位小数", 0, 0},
        {"paid below a cent", *clerk, stored(yuan("0.0049"), yuan("0.0054")), "交费金额最多两位小数", 0, 0},
        {"paid past the bound", *editor, stored(yuan("1000000.01"), yuan("1000000.01")), "交费金额不能大于1000000.00元", 0, 0},
        {"the bound paid, the factor's figure above it", *clerk, stored(yuan("1000000"), yuan("1100000")),
         "实际卡内存入金额不能大于1000000.00元", 0, 0},
        {"the bound stored", *clerk, stored(yuan("909090.91"), yuan("1000000")), nullptr, 1000000, 0},
    };
    for (const auto &c : cases) {
        db->exec(QStringLiteral("UPDATE Member SET M_Money = 100, M_Degree = 5 WHERE M_id = '00001'"));
        const QString before = snapshot();
        QString reason;
        const int r = send(c.by, packetOf(c.entry), &reason);
        if (c.refusal) {
            // A right the clerk lacks has its own result; every other refusal answers 1.
            const bool noRight = QString::fromUtf8(c.refusal) == QString::fromUtf16(Rights::RefusedText);
            EXPECT_EQ(r, noRight ? Rights::RefusedResult : 1) << c.what;
            EXPECT_TRUE(reason.contains(QString::fromUtf8(c.refusal))) << c.what << ": " << reason.toStdString();
            EXPECT_EQ(snapshot(), before) << c.what;
            continue;
        }
        EXPECT_EQ(r, 0) << c.what << ": " << reason.toStdString();
        EXPECT_DOUBLE_EQ(number(QStringLiteral("SELECT M_Money FROM Member WHERE M_id = '00001'")), 100 + c.money) << c.what;
        EXPECT_EQ(number(QStringLiteral("SELECT M_Degree FROM Member WHERE M_id = '00001'")), 5 + c.uses) << c.what;
        EXPECT_DOUBLE_EQ(number(QStringLiteral("SELECT M_Money + Preferential_Money FROM M_Money ORDER BY id DESC LIMIT 1")),
                         c.uses ? c.entry.paid.toDouble() : c.money) << c.what;
    }
}

// The bound on the amounts paid and stored is the server's setting max_topup; a setting that
// is no amount keeps the server from starting, and says which.
TEST_F(TopUpServer, TheBoundOnATopUpIsTheServersSetting)
{
    QFile ini(server.folder() + QStringLiteral("/server.ini"));
    EXPECT_TRUE(ini.open(QIODevice::ReadOnly));
    const QByteArray settings = ini.readAll();
    ini.close();
    auto restartWith = [&](const char *line) {
        till.reset();
        EXPECT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write(settings + line);
        ini.close();
        return server.start();
    };
    ASSERT_TRUE(restartWith("max_topup=500\n")) << server.log().toStdString();
    till = std::make_unique<Till>(server);
    ASSERT_EQ(till->signOn(), 0);
    QString reason;
    EXPECT_EQ(send(stored(yuan("450"), yuan("495")), &reason), 0) << reason.toStdString();
    const QString before = snapshot();
    EXPECT_EQ(send(stored(yuan("500.01"), yuan("550.01")), &reason), 1);
    EXPECT_EQ(reason, QStringLiteral("交费金额不能大于500.00元"));
    EXPECT_EQ(send(stored(yuan("500"), yuan("550")), &reason), 1);
    EXPECT_EQ(reason, QStringLiteral("实际卡内存入金额不能大于500.00元"));
    EXPECT_EQ(snapshot(), before);

    EXPECT_FALSE(restartWith("max_topup=许多\n"));
    EXPECT_TRUE(server.log().contains(QStringLiteral("max_topup"))) << server.log().toStdString();
}

// An operator's name may take 50 bytes; the top-up keeps it whole, also on a file made when
// the column was narrower, once the file is upgraded.
TEST_F(TopUpServer, ALongOperatorNameIsRecordedWhole)
{
    const QString name(25, QChar(0x6536));   // 50 bytes
    // A cashier who may top up (会员交费 of the cashier's string).
    QCborArray add{QStringLiteral("02"), name, QStringLiteral("pw"), QStringLiteral("00000001"), QStringLiteral("0"), QStringLiteral("0"),
                   QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("02"), QStringLiteral("东店")};
    ASSERT_EQ(till->call(QStringLiteral("AddOperator"), add).toInteger(-99), 0);
    db->exec(QStringLiteral("ALTER TABLE M_Money RENAME TO M_Money_new"));
    db->exec(QStringLiteral("CREATE TABLE M_Money (id INTEGER PRIMARY KEY AUTOINCREMENT, M_id VARCHAR(50) COLLATE NOCASE DEFAULT '', "
                            "Money_State INTEGER NOT NULL DEFAULT 0, M_Money MONEY NOT NULL DEFAULT 0, "
                            "Preferential_Money MONEY NOT NULL DEFAULT 0, M_Degree INTEGER NOT NULL DEFAULT 0, "
                            "Money_Bz VARCHAR(100) COLLATE NOCASE DEFAULT '', Money_DateTime VARCHAR(19) COLLATE NOCASE DEFAULT '', "
                            "U_Name VARCHAR(20) COLLATE NOCASE DEFAULT '', C_Name VARCHAR(50) COLLATE NOCASE DEFAULT '', "
                            "Integral INTEGER NOT NULL DEFAULT 0)"));
    db->exec(QStringLiteral("DROP TABLE M_Money_new"));
    db->exec(QStringLiteral("INSERT INTO M_Money (M_id, Money_State, M_Money, U_Name) VALUES ('00002', 1, 5, 'admin')"));
    db->exec(QStringLiteral("UPDATE schema_version SET version = 2"));

    Till cashier(server, QStringLiteral("till-2"));
    ASSERT_EQ(cashier.signOn(name, QStringLiteral("pw")), 0);
    QString reason;
    EXPECT_EQ(send(cashier, packetOf(stored(yuan("10"), yuan("11"))), &reason), 1) << "the older file's column is too narrow";
    EXPECT_TRUE(reason.contains(QStringLiteral("U_Name"))) << reason.toStdString();

    QCborArray upgrade{QString()};
    ASSERT_EQ(till->call(QStringLiteral("Update_Data"), upgrade).toInteger(-99), 0) << RpcValue::toText(upgrade[0]).toStdString();
    ASSERT_EQ(send(cashier, packetOf(stored(yuan("10"), yuan("11"))), &reason), 0) << reason.toStdString();
    EXPECT_EQ(text(QStringLiteral("SELECT U_Name FROM M_Money WHERE M_id = '00001'")), name);
    EXPECT_EQ(text(QStringLiteral("SELECT C_Name FROM M_Money WHERE M_id = '00001'")), QStringLiteral("东店"));
    EXPECT_EQ(text(QStringLiteral("SELECT M_Money || '/' || U_Name FROM M_Money WHERE M_id = '00002'")), QStringLiteral("5/admin"))
        << "the rows of the older file stay";
}

// Two tills top up and spend the same member at once: every top-up lands and every sale the
// balance allowed at its moment, and the balance ends at start + stored - spent, exactly.
TEST_F(TopUpServer, TwoTillsToppingUpAndSellingOnOneBalanceKeepTheSum)
{
    db->exec(QStringLiteral("UPDATE Member SET M_Money = 5 WHERE M_id = '00001'"));
    db->exec(QStringLiteral("UPDATE Bank_Card SET C_Percent = 1.05"));
    Till a(server, QStringLiteral("till-a")), b(server, QStringLiteral("till-b"));
    ASSERT_EQ(a.signOn(), 0);
    ASSERT_EQ(b.signOn(), 0);
    constexpr int rounds = 40;
    std::atomic<int> sold{0}, refused{0}, failed{0};
    std::barrier start(2);
    std::thread topping([&] {
        start.arrive_and_wait();
        for (int i = 0; i < rounds; ++i)
            if (send(a, packetOf(stored(yuan("3.33"), StoredFor(yuan("3.33"), yuan("1.05"))))) != 0)
                ++failed;
    });
    std::thread selling([&] {
        start.arrive_and_wait();
        for (int i = 0; i < rounds; ++i) {
            Sale s;
            s.lines = {{QStringLiteral("S1"), 4.01, 1}};
            s.total = s.stored = 4.01;
            const int r = b.consume(s);
            if (r == 0)
                ++sold;
            else if (r == -4)
                ++refused;
            else
                ++failed;
        }
    });
    topping.join();
    selling.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(sold + refused, rounds);
    EXPECT_GT(sold, 0);
    const Currency stored = StoredFor(yuan("3.33"), yuan("1.05")) * rounds;   // 3.50 each
    EXPECT_EQ(number(QStringLiteral("SELECT count(*) FROM M_Money")), rounds);
    EXPECT_EQ(number(QStringLiteral("SELECT round(sum(M_Money + Preferential_Money), 4) FROM M_Money")), stored.toDouble());
    const Currency expected = yuan("5") + stored - yuan("4.01") * sold.load();
    EXPECT_EQ(Currency::fromDouble(number(QStringLiteral("SELECT M_Money FROM Member WHERE M_id = '00001'"))), expected);
    EXPECT_GE(number(QStringLiteral("SELECT M_Money FROM Member WHERE M_id = '00001'")), 0);
}

} // namespace
