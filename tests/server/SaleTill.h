#pragma once
// A till that saves bills on the real server: the lines packets as the sale dialog builds
// them, the parameters of SaveConsume, SaveReturn and Save_Gd in their order, the packets of
// purchases, count uses and exchanges, and a small shop (goods, levels, members) written
// straight into the server's database.

#include "../support/ServerProcess.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/rpc/Rpc.h"
#include "platform/rpc/Values.h"
#include "server/store/Store.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <barrier>
#include <functional>
#include <initializer_list>
#include <memory>
#include <thread>
#include <vector>

namespace SaleTest {

struct TestLine
{
    TestLine(const QString &g, double p, double a = 1, double r = 1, double mp = -1,
             const QString &u = QStringLiteral("个"), const QString &s = QString())
        : gId(g), price(p), amount(a), rebate(r), memberPrice(mp), unit(u), start(s) {}
    QString gId;
    double price;
    double amount;
    double rebate;
    double memberPrice;   // -1: price × rebate
    QString unit;
    QString start;        // timed lines
    QString end;          // timed lines taken back from a hung bill
};

// A lines packet with the fields of the sale dialog; `change` may alter the field list
// before the dataset is made (drop or retype a field).
inline QByteArray linesPacket(const std::vector<TestLine> &lines, bool timed = false,
                              const std::function<void(std::vector<FieldDef> &)> &change = {})
{
    std::vector<FieldDef> fields = {
        {QStringLiteral("G_id"), FieldType::String, 50},        {QStringLiteral("g_name"), FieldType::String, 100},
        {QStringLiteral("G_Unit"), FieldType::String, 20},      {QStringLiteral("Price"), FieldType::Float, 0},
        {QStringLiteral("Amount"), FieldType::Float, 0},        {QStringLiteral("Rebate"), FieldType::Float, 0},
        {QStringLiteral("Member_Price"), FieldType::Float, 0},  {QStringLiteral("zje"), FieldType::Float, 0},
        {QStringLiteral("tsje"), FieldType::Float, 0},          {QStringLiteral("tsjf"), FieldType::Float, 0},
        {QStringLiteral("Profit"), FieldType::Float, 0},
    };
    if (timed) {
        fields.push_back({QStringLiteral("kssj"), FieldType::String, 20});
        fields.push_back({QStringLiteral("jssj"), FieldType::String, 20});
    }
    if (change)
        change(fields);
    TClientDataSet ds;
    for (const FieldDef &f : fields)
        ds.AddFieldDef(f.name, f.type, f.size);
    ds.CreateDataSet();
    for (const TestLine &l : lines) {
        ds.Append();
        const double memberPrice = l.memberPrice < 0 ? l.price * l.rebate : l.memberPrice;
        auto set = [&](const char *name, const QVariant &v) {
            TField f = ds.FindField(QLatin1String(name));
            if (f.Index() >= 0)
                f.SetValue(v);
        };
        set("G_id", l.gId);
        set("g_name", QStringLiteral("商品") + l.gId);
        set("G_Unit", l.unit);
        set("Price", l.price);
        set("Amount", l.amount);
        set("Rebate", l.rebate);
        set("Member_Price", memberPrice);
        set("zje", memberPrice * l.amount);
        set("tsje", 0.0);
        set("tsjf", 0.0);
        set("Profit", 99.0);   // the server takes the goods' own cost
        set("kssj", l.start);
        set("jssj", l.end);
        ds.Post();
    }
    return ds.Data();
}

struct Sale
{
    QString member = QStringLiteral("00001");
    QString subCard, remark, hungId, branch = QStringLiteral("总店");
    QString payText = QStringLiteral("储值卡结帐");   // the pay choice's text, which the points follow
    double total = 0, stored = 0, cash = 0, card = 0, pointsPaid = 0, jf = 0, remainder = 0;
    double voucher = 0, alipay = 0, wechat = 0, other = 0;
    std::vector<TestLine> lines, timed;
    QByteArray linesOverride;   // sent instead of `lines` when not empty
};

// A bill of three lines (G1 ×1, G2 ×2, S1 ×1) for 9, 4 of it stored value and 5 cash,
// earning 9 points: what every saved one did can be counted afterwards.
inline Sale threeLineBill()
{
    Sale bill;
    bill.lines = {{QStringLiteral("G1"), 2, 1}, {QStringLiteral("G2"), 3, 2}, {QStringLiteral("S1"), 1, 1}};
    bill.total = 9;
    bill.stored = 4;
    bill.cash = 5;
    bill.jf = 9;
    return bill;
}

// Every row of `tables` as one text, to show that a refused call wrote nothing.
inline QString rowsOf(Store &db, std::initializer_list<const char *> tables)
{
    QString s;
    for (const char *t : tables)
        for (const QVariantList &r : db.rows(QStringLiteral("SELECT * FROM %1 ORDER BY 1").arg(QLatin1String(t))))
            for (const QVariant &v : r)
                s += v.toString() + QLatin1Char('|');
    return s;
}

// Runs body(i) on n threads released together.
inline void atOnce(int n, const std::function<void(int)> &body)
{
    std::barrier start(n);
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            body(i);
        });
    for (auto &t : threads)
        t.join();
}

inline QCborValue money(double v) { return RpcValue::fromCurrency(Currency::fromDouble(v)); }

inline QCborArray consumeParams(const Sale &s)
{
    const QByteArray lines = s.linesOverride.isEmpty() ? linesPacket(s.lines) : s.linesOverride;
    return {RpcValue::fromDateTime(QDateTime::currentDateTime()), QStringLiteral("admin"), s.member, QStringLiteral("储值卡"),
            s.remark, s.subCard, s.payText, QStringLiteral("普通会员"), QStringLiteral("张三"), s.branch,
            s.hungId, s.total, s.total, s.stored, s.cash, s.card, s.pointsPaid, s.jf, s.remainder,
            RpcValue::fromPacket(lines), QString(), QString(), false, false, money(s.voucher), money(s.alipay),
            money(s.wechat), money(s.other), RpcValue::fromPacket(linesPacket(s.timed, true))};
}

inline QCborArray returnParams(const Sale &s)
{
    const QByteArray lines = s.linesOverride.isEmpty() ? linesPacket(s.lines) : s.linesOverride;
    return {RpcValue::fromDateTime(QDateTime::currentDateTime()), QStringLiteral("admin"), s.member, QStringLiteral("储值卡"),
            s.remark, s.subCard, QStringLiteral("储值卡结帐"), QStringLiteral("普通会员"), QStringLiteral("张三"), s.branch,
            s.total, s.total, s.stored, s.cash, s.card, s.pointsPaid, s.jf, s.remainder, 0.0, 0.0,
            s.voucher, s.alipay, s.wechat, s.other, RpcValue::fromPacket(lines), QString(), false, false, QString()};
}

// The one-row header of a hung bill (CDS_Djxx).
inline QByteArray hungHeader(const QString &member, double debt, const QString &takenId,
                             const std::function<void(std::vector<FieldDef> &)> &change = {})
{
    std::vector<FieldDef> fields = {
        {QStringLiteral("M_id"), FieldType::String, 20},  {QStringLiteral("U_Name"), FieldType::String, 50},
        {QStringLiteral("Debt"), FieldType::Float, 0},    {QStringLiteral("Consume_BZ"), FieldType::String, 100},
        {QStringLiteral("C_M_ID"), FieldType::String, 20}, {QStringLiteral("id"), FieldType::String, 20},
        {QStringLiteral("C_Name"), FieldType::String, 200},
    };
    if (change)
        change(fields);
    TClientDataSet ds;
    for (const FieldDef &f : fields)
        ds.AddFieldDef(f.name, f.type, f.size);
    ds.CreateDataSet();
    ds.Append();
    auto set = [&](const char *name, const QVariant &v) {
        TField f = ds.FindField(QLatin1String(name));
        if (f.Index() >= 0)
            f.SetValue(v);
    };
    set("M_id", member);
    set("U_Name", QStringLiteral("admin"));
    set("Debt", debt);
    set("Consume_BZ", QStringLiteral("桌号3"));
    set("C_M_ID", QString());
    set("id", takenId);
    set("C_Name", QStringLiteral("总店"));
    ds.Post();
    return ds.Data();
}

struct Move
{
    QString gId;
    double price;
    double amount;
};

// The lines packet as the purchase and return windows build it (amounts as Currency); the
// operator and branch are the window's, the stock the one it showed.
inline QByteArray stockPacket(const std::vector<Move> &moves, const QString &branch = QStringLiteral("总店"),
                       const std::function<void(std::vector<FieldDef> &)> &change = {})
{
    std::vector<FieldDef> fields = {
        {QStringLiteral("G_id"), FieldType::String, 50},    {QStringLiteral("G_name"), FieldType::String, 200},
        {QStringLiteral("Price"), FieldType::Currency, 0},  {QStringLiteral("Amount"), FieldType::Currency, 0},
        {QStringLiteral("zje"), FieldType::Currency, 0},    {QStringLiteral("C_Name"), FieldType::String, 200},
        {QStringLiteral("U_Name"), FieldType::String, 50},  {QStringLiteral("G_Unit"), FieldType::String, 50},
        {QStringLiteral("S_Amount"), FieldType::Currency, 0},
    };
    if (change)
        change(fields);
    TClientDataSet ds;
    for (const FieldDef &f : fields)
        ds.AddFieldDef(f.name, f.type, f.size);
    ds.CreateDataSet();
    for (const Move &m : moves) {
        ds.Append();
        auto set = [&](const char *name, const QVariant &v) {
            TField f = ds.FindField(QLatin1String(name));
            if (f.Index() >= 0)
                f.SetValue(v);
        };
        set("G_id", m.gId);
        set("G_name", QStringLiteral("商品"));
        set("Price", m.price);
        set("Amount", m.amount);
        set("zje", m.price * m.amount);
        set("C_Name", branch);
        set("U_Name", QStringLiteral("某人"));   // the server takes the signed-on operator
        set("G_Unit", QStringLiteral("瓶"));
        set("S_Amount", 999.0);
        ds.Post();
    }
    return ds.Data();
}

struct Use
{
    QString member = QStringLiteral("00001");
    double uses = 1;
    QString subCard, remark = QStringLiteral("周末");
};

inline QCborArray useParams(const Use &u)
{
    // ACzy and ASycs are a till's say: the server takes neither.
    return {u.member, QStringLiteral("somebody"), u.subCard, u.remark, QStringLiteral("张三"), QStringLiteral("洗车卡"),
            QStringLiteral("总店"), u.uses, 999.0, false};
}

// One line of the exchange basket as the exchange dialog builds it.
struct ExchangeLine
{
    QString gId;
    double quantity;
    double points;
    QString remark = QString();
};

inline QByteArray basket(const std::vector<ExchangeLine> &lines)
{
    TClientDataSet ds;
    ds.AddFieldDef(QStringLiteral("G_id"), FieldType::String, 20);
    ds.AddFieldDef(QStringLiteral("G_Name"), FieldType::String, 50);
    ds.AddFieldDef(QStringLiteral("Exchange_Amount"), FieldType::Float);
    ds.AddFieldDef(QStringLiteral("Exchange_Integral"), FieldType::Integer);
    ds.AddFieldDef(QStringLiteral("Exchange_Bz"), FieldType::String, 100);
    ds.AddFieldDef(QStringLiteral("Cost_Price"), FieldType::Float);
    ds.CreateDataSet();
    for (const ExchangeLine &l : lines) {
        ds.Append();
        ds.FieldByName(QStringLiteral("G_id")).SetAsString(l.gId);
        ds.FieldByName(QStringLiteral("G_Name")).SetAsString(QStringLiteral("名称"));
        ds.FieldByName(QStringLiteral("Exchange_Amount")).SetAsFloat(l.quantity);
        ds.FieldByName(QStringLiteral("Exchange_Integral")).SetAsFloat(l.points);
        ds.FieldByName(QStringLiteral("Exchange_Bz")).SetAsString(l.remark);
        ds.FieldByName(QStringLiteral("Cost_Price")).SetAsFloat(0);
        ds.Post();
    }
    return ds.Data();
}

class Till
{
public:
    explicit Till(const ServerProcess &server, const QString &user = QStringLiteral("till-1"))
    {
        m_client.open(QStringLiteral("127.0.0.1"), server.port(), user, ServerProcess::password());
    }
    int signOn(const QString &name = QStringLiteral("admin"), const QString &password = QStringLiteral("secret"))
    {
        QCborArray p{QString(), name, QStringLiteral("till"), 0, password};
        return int(m_client.call(QStringLiteral("czydl"), p).toInteger(-99));
    }
    int consume(const Sale &s, QString *id = nullptr) { return consume(consumeParams(s), id); }
    int consume(QCborArray p, QString *id = nullptr)
    {
        const int r = int(m_client.call(QStringLiteral("SaveConsume"), p).toInteger(-99));
        if (id)
            *id = RpcValue::toText(p[20]);
        return r;
    }
    int giveBack(const Sale &s, QString *id = nullptr) { return giveBack(returnParams(s), id); }
    int giveBack(QCborArray p, QString *id = nullptr)
    {
        const int r = int(m_client.call(QStringLiteral("SaveReturn"), p).toInteger(-99));
        if (id)
            *id = RpcValue::toText(p[28]);
        return r;
    }
    int hang(const QByteArray &header, const std::vector<TestLine> &lines, const std::vector<TestLine> &timed = {},
             QString *reason = nullptr)
    {
        QCborArray p{QString(), RpcValue::fromPacket(header), RpcValue::fromPacket(linesPacket(lines)),
                     RpcValue::fromPacket(linesPacket(timed, true))};
        const int r = int(m_client.call(QStringLiteral("Save_Gd"), p).toInteger(-99));
        if (reason)
            *reason = RpcValue::toText(p[0]);
        return r;
    }
    QCborValue call(const QString &method, QCborArray &p) { return m_client.call(method, p); }
    // Asking for the answer's figures (empty when it carries none).
    QCborValue call(const QString &method, QCborArray &p, const QString &requestId, QCborMap *figures)
    {
        return m_client.call(method, p, requestId, figures);
    }

private:
    Rpc::Client m_client;
};

// The shop of the tests: stocked goods G1 (10 in stock, cost 1.5), G2 (3 in stock, cost 2),
// service S1 and timed T1 (20 an hour, half hours begun); levels 普通会员 0..999.99 and
// 银卡会员 1000..4999.99; members 00001 (100 yuan, 50 points, AutoUp, level 普通会员), 00002
// (introduced by 00001, 20 yuan) and the disabled 00003.
inline void makeShop(Store &db)
{
    db.exec(QStringLiteral("INSERT INTO Goods (G_id, G_Name, G_Unit, Stock_State, S_Price, Cost_Price, S_Amount, Jssp_Je) VALUES "
                           "('G1', '矿泉水', '瓶', 0, 5, 1.5, 10, 0), ('G2', '可乐', '瓶', 0, 3, 2, 3, 0), "
                           "('S1', '洗车', '次', 1, 20, 5, 0, 0), ('T1', '台球', '小时', 2, 20, 0, 0, 20)"));
    db.exec(QStringLiteral("INSERT INTO Rebate_Card (id, C_R_Name, C_Rebate, C_Up, C_Down) VALUES "
                           "('1', '普通会员', 1, 0, 999.99), ('2', '银卡会员', 0.9, 1000, 4999.99)"));
    db.exec(QStringLiteral("INSERT INTO Member (M_id, M_Name, C_R_Name, M_Money, M_Integral, AutoUp, M_State, M_Introducer) VALUES "
                           "('00001', '张三', '普通会员', 100, 50, 1, 0, ''), ('00002', '李四', '普通会员', 20, 0, 0, 0, '00001'), "
                           "('00003', '王五', '普通会员', 100, 50, 0, 1, '')"));
    db.exec(QStringLiteral("INSERT INTO Child_Member (C_M_ID, M_ID) VALUES ('00001-1', '00001')"));
    db.exec(QStringLiteral("UPDATE Sys_Setup SET MinusStock = 0"));
}

// The real server on the shop above, and a till signed on as admin.
class ShopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start()) << server.log().toStdString();
        db = std::make_unique<Store>(server.databaseFile());
        makeShop(*db);
        till = std::make_unique<Till>(server);
        ASSERT_EQ(till->signOn(), 0);
    }

    // An operator of the branch 总店 with the permission strings of the five areas (M_Consume,
    // Member, Report, Goods, Sys_Setup: one '0' or '1' per flag), signed on at a till of its own.
    std::unique_ptr<Till> operatorTill(const QString &id, const QString &name, const QStringList &rights)
    {
        QCborArray add{id, name, QStringLiteral("pw")};
        for (int i = 0; i < 5; ++i)
            add.append(rights.value(i));
        add.append(QStringLiteral("01"));
        add.append(QStringLiteral("总店"));
        EXPECT_EQ(till->call(QStringLiteral("AddOperator"), add).toInteger(-99), 0) << name.toStdString();
        auto t = std::make_unique<Till>(server, QStringLiteral("till-") + id);
        EXPECT_EQ(t->signOn(name, QStringLiteral("pw")), 0) << name.toStdString();
        return t;
    }

    ServerProcess server{QStringLiteral("secret")};
    std::unique_ptr<Store> db;
    std::unique_ptr<Till> till;
};

} // namespace SaleTest
