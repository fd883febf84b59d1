// The operators' rights on the real server, through the raw protocol: every typed method
// that changes data is done for admin, refused for an operator whose five permission strings
// are all '0' (with the refusal's result and text, and not a row of the database changed),
// done for an operator holding exactly one flag that opens it on the till, and refused for
// one holding only a flag of the other choice (adding where changing is asked, taking points
// where adding them is). Operators are set up through the server's own operator methods.

#include "SaleTill.h"

#include "core/logic/session/SettingsRow.h"
#include "goods/logic/GoodsFile.h"
#include "goods/logic/PriceAdjust.h"
#include "members/logic/MemberRecord.h"
#include "members/logic/TopUp.h"
#include "members/logic/WxFollowers.h"
#include "rules/Rights.h"
#include "server/methods/MethodRights.h"

#include <QDate>

#include <map>
#include <set>

using namespace SaleTest;
using Rights::Flag;

namespace {

namespace R = Rights;

// Operator name written into packets and parameter lists. Calls made through the fixture's own
// `till` are the ones these tests count as admin's.
const QString Admin = QStringLiteral("admin");

// The five strings with only these flags granted, at their full lengths.
QCborArray powers(const std::vector<Flag> &granted)
{
    // Builds one string per entry of R::Areas, each flagCount(area) characters long and all '0'. A
    // granted flag then sets its 1-based position to '1'. For example, a flag at position 9 of a
    // 12-flag area gives "000000001000" for that area. A flag whose area is not in R::Areas sets
    // nothing, and an empty list gives all zeros.
    QCborArray out;
    for (const R::AreaText &a : R::Areas) {
        QString s(R::flagCount(a.area), u'0');
        for (const Flag &f : granted)
            if (f.area == a.area)
                s[f.pos - 1] = u'1';
        out.append(s);
    }
    return out;
}

// A flag at area 2, position 9 is named "f2_9". holder puts this after "op_", so that operator is
// "op_f2_9".
QString flagName(const Flag &f) { return QStringLiteral("f%1_%2").arg(f.area).arg(f.pos); }

// One typed method under test, with the call it is made with and the flags expected to open it or
// leave it shut.
struct Case
{
    // Shown through SCOPED_TRACE, so a failure names the case.
    const char *label;
    const char *method;
    // The honest call of the till, the n-th time (what it needs may be made here first).
    std::function<QCborArray(int n)> params;
    std::vector<Flag> enough;      // each one alone lets it be done
    std::vector<Flag> notEnough;   // each one alone does not
    // The result a refused call must return. Most methods answer R::RefusedResult;
    // DeleteMemberByID answers -6 and AddOperator -2 in the table below.
    int refusal = R::RefusedResult;
};

// Each test gets the base shop from ShopTest, plus operators that hold chosen flags and a dump of
// the whole database to compare around refused calls.
class ServerRights : public ShopTest
{
protected:
    // Adds the rows that the changing methods need in order to succeed when allowed.
    void SetUp() override
    {
        ShopTest::SetUp();
        // A fatal failure in the base setup leaves db and till unusable, so nothing more is
        // written.
        if (HasFatalFailure())
            return;
        // Stored-value type and count type, both with id '1'. The "change" cases update these
        // rows, and WhatIsInUseIsNotDeleted expects them in use.
        db->exec(QStringLiteral("INSERT INTO Bank_Card (id, C_B_Name, C_Class, C_Percent, C_Bz) VALUES ('1', 'VIP卡', 1, 1, '')"));
        db->exec(QStringLiteral("INSERT INTO Degree_Card (id, C_D_Name, C_Expenditure, C_Degree, C_Bz) VALUES ('1', '洗车卡', 100, 10, '')"));
        // Members 00001 and 00002 hold both card types and have points, uses and money. Transfers,
        // point changes, top-ups and exchanges on them then have something to work with.
        db->exec(QStringLiteral("UPDATE Member SET C_B_Name = 'VIP卡', C_D_Name = '洗车卡', M_Degree = 100, M_Integral = 1000, "
                                "M_Money = 1000 WHERE M_id IN ('00001', '00002')"));
        // Member 00009 is the one the "change a member" case edits.
        db->exec(QStringLiteral("INSERT INTO Member (M_id, M_Name, C_R_Name) VALUES ('00009', '孙九', '普通会员')"));
        db->exec(QStringLiteral("INSERT INTO Goods_Sort (G_Sort) VALUES ('饮料')"));
        db->exec(QStringLiteral("INSERT INTO Goods_Unit (G_Unit) VALUES ('瓶')"));
        // Every good is made exchangeable at 10 points with stock 1000, so the sales and the
        // exchange in the cases can go through.
        db->exec(QStringLiteral("UPDATE Goods SET G_Sort = '饮料', Exchange_State = 1, E_Integral = 10, S_Amount = 1000"));
    }

    // A till signed on as an operator holding exactly these flags, made by admin.
    Till &holder(const std::vector<Flag> &granted)
    {
        // The name is built from the flags in the order given. The same list gives the same
        // operator and till, while the same flags in another order would make a second operator.
        QString name = QStringLiteral("op");
        for (const Flag &f : granted)
            name += u'_' + flagName(f);
        // operator[] makes an empty entry on first use, so `!t` is what tells a new operator from
        // one already made.
        auto &t = m_tills[name];
        if (!t) {
            // AddOperator's parameters: id, name, password, then the five power strings, an empty
            // text, and the branch "总店".
            QCborArray p{QStringLiteral("id-") + name, name, QStringLiteral("pw")};
            for (const QCborValue &s : powers(granted))
                p.append(s);
            p.append(QString());
            p.append(QStringLiteral("总店"));
            // -99 stands for an answer that is not an integer, so a malformed reply fails the
            // check instead of passing as 0.
            EXPECT_EQ(till->call(QStringLiteral("AddOperator"), p).toInteger(-99), 0) << name.toStdString();
            // Each operator gets its own till connection and sign-on, so its rights are judged
            // apart from admin's.
            t = std::make_unique<Till>(server, QStringLiteral("till-") + name);
            EXPECT_EQ(t->signOn(name, QStringLiteral("pw")), 0) << name.toStdString();
        }
        return *t;
    }

    // Every row of every table, to show that a refusal wrote nothing.
    QString snapshot()
    {
        // Lists the tables in name order from sqlite_master, then every row of each as
        // "table:cell|cell|…". Any insert, delete or changed cell changes the text.
        QStringList out;
        for (const QVariantList &t : db->rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"))) {
            const QString table = t[0].toString();
            for (const QVariantList &r : db->rows(QStringLiteral("SELECT * FROM \"%1\"").arg(table))) {
                QStringList cells;
                for (const QVariant &v : r)
                    cells << v.toString();
                out << table + u':' + cells.join(u'|');
            }
        }
        return out.join(u'\n');
    }

    // Tills of the operators made so far, keyed by operator name and owned for the fixture's
    // lifetime.
    std::map<QString, std::unique_ptr<Till>> m_tills;
};

struct Outcome
{
    // The method's integer result, or -99 when the answer is not an integer.
    qint64 result;
    QString text;
    // True when the method's row has a Result_Str. That decides both where the text is read from
    // and how done() reads the result.
    bool withText;
    // Done: 0 for a method with Result_Str, otherwise 0 or what is left (points, uses).
    bool done() const { return withText ? result == 0 : result >= 0; }
};

// `p` is taken by value and is the array given to Till::call. The text is then read from p[0]
// after the call, where the in-out Result_Str came back.
Outcome call(Till &t, const Case &c, QCborArray p)
{
    // A name the table does not know gives a null signature, so the outcome is treated as one
    // without text.
    const MethodSignature *sig = MethodTable::instance().signature(QString::fromLatin1(c.method));
    const qint64 r = t.call(QString::fromLatin1(c.method), p).toInteger(-99);
    const bool withText = sig && sig->hasResultStr();
    return {r, withText ? RpcValue::toText(p[0]) : QString(), withText};
}

// Bytes opening with FF D8 and closing with FF D9, the JPEG start and end markers, around filler
// text.
QByteArray jpeg() { return QByteArray("\xFF\xD8 a photo \xFF\xD9"); }

// Empty Result_Str slot first, then the settings row as a packet: the shape of Update_Sys_Setup,
// Update_Integral and Update_SMS_SYS.
QCborArray settingsParams(const SettingsRow &row) { return {QString(), RpcValue::fromPacket(row.packet())}; }

// Exe_SQL through `t`: 0 when done, otherwise the reason in *reason.
int exeSql(Till &t, const QString &sql, QString *reason)
{
    // p[0] is the Result_Str slot that comes back with the reason; p[1] is the SQL text.
    QCborArray p{QString(), sql};
    const int r = int(t.call(QStringLiteral("Exe_SQL"), p).toInteger(-99));
    *reason = RpcValue::toText(p[0]);
    return r;
}

// For each case, admin's call must be done. A no-rights operator and each holder of one notEnough
// flag must be refused with nothing written. Each holder of one enough flag must succeed.
TEST_F(ServerRights, EveryChangeNeedsTheFlagTheTillTests)
{
    // `edit` chooses between adding and changing a member through the same Update_Member_PC
    // packet.
    auto member = [](const QString &cardNo, bool edit) {
        MemberForm f;
        f.editMode = edit;
        f.cardNo = cardNo;
        f.name = QStringLiteral("会员") + cardNo;
        f.joinDate = QDate::currentDate();
        f.rebate = QStringLiteral("普通会员");
        return QCborArray{QString(), RpcValue::fromPacket(MemberPacket(f, Admin, QStringLiteral("总店")))};
    };
    // `adding` picks the add or change form of Update_Good for the same entry.
    auto goods = [](const QString &id, bool adding) {
        GoodsEntry e;
        e.G_id = id;
        e.G_Sort = QStringLiteral("饮料");
        e.G_Name = QStringLiteral("商品") + id;
        e.G_Unit = QStringLiteral("瓶");
        e.S_Price = Currency::fromInt(3);
        e.P_Price = Currency::fromInt(2);
        return QCborArray{QString(), RpcValue::fromPacket(GoodsPacket(e, adding, Admin, QStringLiteral("总店")))};
    };
    auto topUp = [] {
        TopUpEntry e;
        e.cardNo = QStringLiteral("00001");
        e.paid = e.stored = Currency::fromInt(10);
        return QCborArray{QString(), RpcValue::fromPacket(TopUpPacket(e, Admin, QStringLiteral("总店")))};
    };
    // One line of G1 at 5, paid 5 in cash, so the total and the payment agree.
    auto sale = [] {
        Sale s;
        s.lines = {TestLine(QStringLiteral("G1"), 5)};
        s.total = s.cash = 5;
        return s;
    };
    // Gives the delete and card-change cases a member of their own, so each call has one to act
    // on.
    auto newMember = [this](const QString &id) {
        db->exec(QStringLiteral("INSERT INTO Member (M_id, M_Name, C_R_Name) VALUES (?, '新人', '普通会员')"), {id});
    };
    // Admin makes a sale first. Each Delete_Consume call then deletes a bill that exists, and a
    // new one is made each time.
    auto billOfAdmin = [&] {
        QString id;
        EXPECT_EQ(till->consume(sale(), &id), 0);
        return id;
    };
    // The exchange's id is taken as max(id) of ExchangeGoods, the row the SaveExchange just above
    // added.
    auto exchangeOfAdmin = [&] {
        QCborArray p{QStringLiteral("00001"), Admin, RpcValue::fromPacket(basket({{QStringLiteral("G1"), 1, 10}}))};
        EXPECT_EQ(till->call(QStringLiteral("SaveExchange"), p).toInteger(-99), 0);
        return db->scalar(QStringLiteral("SELECT max(id) FROM ExchangeGoods")).toString();
    };
    // A dataset of two categories, "饮料" and "零食", sent as one packet to Update_Good_Sort.
    const QCborArray sorts{QString(), RpcValue::fromPacket([] {
        TClientDataSet ds;
        ds.AddFieldDef(QStringLiteral("G_Sort"), FieldType::String, 50);
        ds.CreateDataSet();
        for (const char *s : {"饮料", "零食"}) {
            ds.Append();
            ds.Fields(0).SetAsString(QString::fromUtf8(s));
            ds.Post();
        }
        return ds.Data();
    }())};
    PriceHeader price;
    price.G_id = QStringLiteral("G1");
    price.P_Price = Currency::fromDouble(1.5);
    price.S_Price = Currency::fromInt(6);
    const QCborArray priceChange{QString(), RpcValue::fromPacket(PriceHeaderPacket(price)),
                                 RpcValue::fromPacket(LevelPacket({}, false))};
    const QCborArray stock{QString(), RpcValue::fromPacket(stockPacket({{QStringLiteral("G1"), 1.5, 1}}))};
    // n_("N", 3) gives "N3". Since n grows on every params call, the keys never repeat within the
    // test.
    auto n_ = [](const char *prefix, int n) { return QString::fromLatin1(prefix) + QString::number(n); };
    // A card type no member holds, made for the call that deletes it.
    auto unusedType = [this](const char *table, const char *name, const QString &id) {
        db->exec(QStringLiteral("INSERT INTO %1 (id, %2) VALUES (?, ?)").arg(QLatin1String(table), QLatin1String(name)),
                 {id, QStringLiteral("空") + id});
        return QCborArray{QString(), id};
    };

    // The typed changing methods, each with the flags that alone open it and flags of the other
    // choice that alone must not.
    const Case cases[] = {
        {"add a member", "Update_Member_PC", [&](int n) { return member(n_("N", n), false); },
         {R::M_Consume::AddMember, R::Member::Add, R::Member::Import}, {R::M_Consume::ChangeMember, R::Member::Change}},
        {"change a member", "Update_Member_PC", [&](int) { return member(QStringLiteral("00009"), true); },
         {R::M_Consume::ChangeMember, R::Member::Change}, {R::M_Consume::AddMember, R::Member::Add, R::Member::Import}},
        {"WeChat followers", "Import_WxUser",
         [&](int n) { return QCborArray{QString(), RpcValue::fromPacket(WxFollowersPacket({{n_("o", n), QStringLiteral("关注者"), {}}}))}; },
         {R::Member::Import}, {R::Member::Add, R::Member::Change}},
        {"member photo", "Update_Image", [](int) { return QCborArray{QString(), QStringLiteral("00001"), jpeg()}; },
         {R::M_Consume::AddMember, R::M_Consume::ChangeMember, R::Member::Add, R::Member::Change}, {R::Member::Import}},
        {"delete a member", "DeleteMemberByID",
         [&](int n) {
             // The member is inserted inside params, before the refusal snapshot is taken, so its
             // insert is not counted as the method's write.
             newMember(n_("D", n));
             return QCborArray{n_("D", n), QStringLiteral("新人"), Admin};
         },
         {R::Member::Delete}, {R::Member::Change}, -6},
        {"top-up", "Update_Member_Money_PC", [&](int) { return topUp(); }, {R::M_Consume::TopUp, R::Member::TopUp}, {}},
        {"card change", "ChangeCardNo",
         [&](int n) {
             // A fresh old card number "O<n>" is made for each call, and the new number "C<n>" is
             // also unique per call.
             newMember(n_("O", n));
             return QCborArray{n_("C", n), n_("O", n), QStringLiteral("卡丢失"), Admin, QString()};
         },
         {R::Member::ChangeCard}, {}},
        {"points added", "UpdateMemberIntegral",
         [](int) { return QCborArray{QStringLiteral("00001"), QStringLiteral("张三"), Admin, QString(), 5, 0, false}; },
         {R::Member::AddPoints}, {R::Member::TakePoints}},
        {"points taken", "UpdateMemberIntegral",
         [](int) { return QCborArray{QStringLiteral("00001"), QStringLiteral("张三"), Admin, QString(), -5, 0, false}; },
         {R::Member::TakePoints}, {R::Member::AddPoints}},
        {"transfer", "Transfer",
         [](int) { return QCborArray{QStringLiteral("00001"), QStringLiteral("00002"), Admin, QString(), QStringLiteral("总店"), 1.0}; },
         {R::Member::Transfer}, {}},
        {"discount card", "AddRebate_Card", [&](int n) { return QCborArray{n_("r", n), n_("金卡", n), 0.9, 0.0, 100.0}; },
         {R::Sys_Setup::CardTypes}, {}},
        {"discount card change", "UpdateRebate_CardByID",
         [](int) { return QCborArray{QStringLiteral("1"), QStringLiteral("普通会员"), 1.0, 0.0, 999.99}; }, {R::Sys_Setup::CardTypes}, {}},
        {"stored-value card", "AddBank_Card", [&](int n) { return QCborArray{n_("b", n), n_("储值", n), 1, 1.0, 0.0, 0.0, QString()}; },
         {R::Sys_Setup::CardTypes}, {}},
        {"stored-value card change", "UpdateBank_CardByID",
         [](int) { return QCborArray{QStringLiteral("1"), QStringLiteral("VIP卡"), 1, 1.0, 0.0, 0.0, QString()}; },
         {R::Sys_Setup::CardTypes}, {}},
        {"count card", "AddDegree_Card", [&](int n) { return QCborArray{n_("d", n), n_("次卡", n), 10.0, 1, QString()}; },
         {R::Sys_Setup::CardTypes}, {}},
        {"count card change", "UpdateDeGree_Card",
         [](int) { return QCborArray{QStringLiteral("1"), QStringLiteral("洗车卡"), 100.0, 10, QString()}; }, {R::Sys_Setup::CardTypes}, {}},
        {"discount card deleted", "DeleteRebate_CardByID",
         [&](int n) { return unusedType("Rebate_Card", "C_R_Name", n_("r", n)); }, {R::Sys_Setup::CardTypes},
         {R::Sys_Setup::PointsSettings}},
        {"stored-value card deleted", "DeleteBank_CardByID", [&](int n) { return unusedType("Bank_Card", "C_B_Name", n_("b", n)); },
         {R::Sys_Setup::CardTypes}, {}},
        {"count card deleted", "DeleteDegree_CardByID", [&](int n) { return unusedType("Degree_Card", "C_D_Name", n_("d", n)); },
         {R::Sys_Setup::CardTypes}, {}},
        {"level points", "UpdateRebate_CardJfje",
         [](int n) { return QCborArray{QString(), QStringLiteral("普通会员"), money(n % 5 + 1)}; }, {R::Sys_Setup::PointsSettings},
         {R::Sys_Setup::CardTypes}},
        {"branch added", "AddChainSet",
         [&](int n) { return QCborArray{QString(), n_("c", n), n_("分店", n), QString(), QString()}; }, {R::Sys_Setup::Operators},
         {R::Sys_Setup::OtherSettings}},
        {"branch changed", "UpdateChainSetByID",
         [&](int n) { return QCborArray{QString(), QStringLiteral("01"), QStringLiteral("总店"), n_("电话", n), QString()}; },
         {R::Sys_Setup::Operators}, {R::Sys_Setup::OtherSettings}},
        {"branch deleted", "DeleteChainSetByID",
         [&](int n) {
             // The branch deleted is inserted for this call, so every delete has an unused branch
             // to remove.
             db->exec(QStringLiteral("INSERT INTO ChainSet (id, Chain_Name) VALUES (?, ?)"), {n_("c", n), n_("空店", n)});
             return QCborArray{QString(), n_("c", n)};
         },
         {R::Sys_Setup::Operators}, {R::Sys_Setup::OtherSettings}},
        {"sale", "SaveConsume", [&](int) { return consumeParams(sale()); }, {R::M_Consume::Sale}, {R::M_Consume::Return}},
        {"return", "SaveReturn", [&](int) { return returnParams(sale()); }, {R::M_Consume::Return}, {R::M_Consume::Sale}},
        {"hung bill", "Save_Gd",
         [](int) {
             // A hung bill for member 00001 at 5, with one line of G1 and an empty second lines
             // packet.
             return QCborArray{QString(), RpcValue::fromPacket(hungHeader(QStringLiteral("00001"), 5, QString())),
                               RpcValue::fromPacket(linesPacket({TestLine(QStringLiteral("G1"), 5)})),
                               RpcValue::fromPacket(linesPacket({}, true))};
         },
         {R::M_Consume::Sale, R::M_Consume::Return}, {R::M_Consume::DeleteBill}},
        {"bill deleted", "Delete_Consume",
         [&](int) { return QCborArray{QString(), billOfAdmin(), QStringLiteral("普通会员"), Admin, false}; },
         {R::M_Consume::DeleteBill}, {R::M_Consume::Sale}},
        {"count use", "SaveCountConsume", [](int) { return useParams(Use{}); }, {R::M_Consume::CountUse}, {}},
        {"exchange", "SaveExchange",
         [](int) { return QCborArray{QStringLiteral("00001"), Admin, RpcValue::fromPacket(basket({{QStringLiteral("G1"), 1, 10}}))}; },
         {R::M_Consume::Exchange}, {R::M_Consume::DeleteExchange}},
        {"exchange deleted", "Delete_Exchange", [&](int) { return QCborArray{QString(), exchangeOfAdmin()}; },
         {R::M_Consume::DeleteExchange}, {R::M_Consume::Exchange}},
        {"add goods", "Update_Good", [&](int n) { return goods(n_("NG", n), true); }, {R::Goods::Add, R::Goods::View},
         {R::Goods::Change}},
        {"change goods", "Update_Good", [&](int) { return goods(QStringLiteral("G2"), false); }, {R::Goods::Change},
         {R::Goods::Add, R::Goods::View}},
        {"goods unit", "AddGood_Unit", [&](int n) { return QCborArray{n_("单位", n)}; }, {R::Goods::Add, R::Goods::Change},
         {R::Goods::View}},
        {"goods categories", "Update_Good_Sort", [&](int) { return sorts; }, {R::Goods::Add, R::Goods::Change}, {R::Goods::View}},
        {"price change", "Update_Sptj", [&](int) { return priceChange; }, {R::Goods::View}, {R::Goods::Costs}},
        {"purchase", "Update_Good_Cgjh", [&](int) { return stock; }, {R::Goods::Purchase}, {R::Goods::SupplierReturn}},
        {"return to the supplier", "Update_Good_Cgth",
         [&](int) {
             // Same stock packet with one more parameter, false, appended for Update_Good_Cgth.
             QCborArray p = stock;
             p.append(false);
             return p;
         },
         {R::Goods::SupplierReturn}, {R::Goods::Purchase}},
        {"other settings", "Update_Sys_Setup",
         [](int n) { return settingsParams(SettingsRow().flag("ModMoney", n % 2).whole("Decimal_Digits", n % 3)); },
         {R::Sys_Setup::OtherSettings}, {R::Sys_Setup::PointsSettings, R::Sys_Setup::CardTypes}},
        {"points settings", "Update_Integral",
         [](int n) { return settingsParams(SettingsRow().flag("UseIntegral", true).money("Integral", Currency::fromInt(1 + n % 5))); },
         {R::Sys_Setup::PointsSettings}, {R::Sys_Setup::OtherSettings, R::M_Consume::ChangePointsRate}},
        {"SMS settings", "Update_SMS_SYS",
         [&](int n) { return settingsParams(SettingsRow().text("SMS_Name", n_("shop", n)).text("SMS_Pass", QStringLiteral("pw"))); },
         {R::Sys_Setup::OtherSettings}, {R::Sys_Setup::PointsSettings}},
        {"operator", "AddOperator",
         [&](int n) {
             // A new operator "x<n>" with no rights and empty texts for the last two parameters.
             QCborArray p{n_("x", n), n_("新操作员", n), QStringLiteral("pw")};
             for (const QCborValue &s : powers({}))
                 p.append(s);
             p.append(QString());
             p.append(QString());
             return p;
         },
         {R::Sys_Setup::Operators}, {R::Sys_Setup::CardTypes}, -2},
    };

    // Holds the five strings all '0'; the same operator serves every case.
    Till &nobody = holder({});
    // Shared by admin's call, the refused calls and the enough calls, so every params call in the
    // test gets its own n.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Admin's call shows the parameters are good. The refusals below then come from rights,
        // not from bad input.
        const Outcome byAdmin = call(*till, c, c.params(++n));
        EXPECT_TRUE(byAdmin.done()) << byAdmin.result << " " << byAdmin.text.toStdString();

        auto refused = [&](Till &t, const char *who) {
            // Parameters are built before the snapshot, so rows they insert as setup are in both
            // snapshots.
            const QCborArray p = c.params(++n);
            const QString before = snapshot();
            const Outcome o = call(t, c, p);
            EXPECT_EQ(o.result, c.refusal) << who;
            if (o.withText) {
                // Only methods with a Result_Str can carry the refusal text; the others are judged
                // by result alone.
                EXPECT_EQ(o.text, QStringLiteral("您没有权限操作该功能！")) << who;
            }
            EXPECT_EQ(snapshot(), before) << who;
        };
        refused(nobody, "no rights");
        // Each flag alone is given to its own operator.
        for (const Flag &f : c.notEnough)
            refused(holder({f}), qPrintable(flagName(f)));
        for (const Flag &f : c.enough) {
            // Each enough flag is also granted alone, so any one of them must be sufficient.
            const Outcome o = call(holder({f}), c, c.params(++n));
            EXPECT_TRUE(o.done()) << flagName(f).toStdString() << " " << o.result << " " << o.text.toStdString();
        }
    }
}

// The card types and the branches are written by their typed methods alone: no operator's
// SQL text writes them, whatever the operator holds.
TEST_F(ServerRights, NoSqlTextWritesCardTypesOrBranches)
{
    // Each SQL text is paired with the table its refusal must name.
    const char *const writes[][2] = {
        {"update Rebate_Card set jfje=0.0001", "Rebate_Card"},
        {"update Rebate_Card set C_Rebate=0", "Rebate_Card"},
        {"delete from Rebate_Card", "Rebate_Card"},
        {"insert into Rebate_Card (id, C_R_Name, C_Rebate) values ('x', '白送', 0)", "Rebate_Card"},
        {"update Bank_Card set C_Percent=1000", "Bank_Card"},
        {"delete from Bank_Card", "Bank_Card"},
        {"update Degree_Card set C_Expenditure=0.01, C_Degree=100000", "Degree_Card"},
        {"delete from Degree_Card", "Degree_Card"},
        {"delete from ChainSet", "ChainSet"},
        {"update ChainSet set Chain_Name='别处'", "ChainSet"},
        {"insert into ChainSet (id, Chain_Name) values ('99', '别处')", "ChainSet"},
    };
    Till &nobody = holder({});
    // Holds every flag that opens the typed methods for card types and branches, so the refusals
    // cannot rest on a missing flag.
    Till &cardsAndBranches = holder({R::Sys_Setup::CardTypes, R::Sys_Setup::PointsSettings, R::Sys_Setup::Operators});
    const QString before = snapshot();
    // Admin's till is included: no operator, whatever it holds, writes these tables by text.
    for (Till *t : {&nobody, &cardsAndBranches, till.get()}) {
        for (const auto &w : writes) {
            QCborArray p{QString(), QString::fromUtf8(w[0])};
            // Any nonzero answer counts as refused. The reason is checked on the next line.
            EXPECT_NE(t->call(QStringLiteral("Exe_SQL"), p).toInteger(-99), 0) << w[0];
            EXPECT_TRUE(RpcValue::toText(p[0]).contains(QLatin1String(w[1]))) << w[0] << ": " << RpcValue::toText(p[0]).toStdString();
        }
    }
    // One snapshot around all 33 calls (11 texts by three tills) shows none of them wrote
    // anything.
    EXPECT_EQ(snapshot(), before);
}

// A card type that a member holds, or a branch that an operator or a bill names, is not
// deleted, by whoever holds the right: the answer names it and nothing changes.
TEST_F(ServerRights, WhatIsInUseIsNotDeleted)
{
    // Four extra branches, each put in use in a different way by the next three inserts.
    db->exec(QStringLiteral("INSERT INTO ChainSet (id, Chain_Name) VALUES ('02', '东店'), ('03', '西店'), ('04', '南店'), ('05', '北店')"));
    // u2 names its branch by number, C_ID '02'; u3 names it only by name, '西店'.
    db->exec(QStringLiteral("INSERT INTO Users (id, U_Name, C_ID, C_Name) VALUES ('u2', '东店店员', '02', ''), ('u3', '西店店员', '', '西店')"));
    db->exec(QStringLiteral("INSERT INTO M_Consume (Consume_id, M_id, C_Name) VALUES ('B1', '00001', '南店')"));
    db->exec(QStringLiteral("INSERT INTO M_Money (M_id, Money_State, M_Money, C_Name) VALUES ('00001', 1, 10, '北店')"));
    // Shadows the file's Case, used only by this test.
    struct Case
    {
        const char *method, *id;
        QString refusal;
    };
    // %1 is filled with each branch's name in the table below.
    const QString branchUsed = QStringLiteral("分店“%1”已经有操作员或单据在使用，不能被删除！");
    const Case cases[] = {
        {"DeleteRebate_CardByID", "1", QStringLiteral("折扣卡“普通会员”已经有会员在使用，不能被删除！")},
        {"DeleteBank_CardByID", "1", QStringLiteral("储值卡“VIP卡”已经有会员在使用，不能被删除！")},
        {"DeleteDegree_CardByID", "1", QStringLiteral("计次卡“洗车卡”已经有会员在使用，不能被删除！")},
        {"DeleteChainSetByID", "01", branchUsed.arg(QStringLiteral("总店"))},   // admin's and every bill's
        {"DeleteChainSetByID", "02", branchUsed.arg(QStringLiteral("东店"))},   // an operator's by number
        {"DeleteChainSetByID", "03", branchUsed.arg(QStringLiteral("西店"))},   // an operator's by name
        {"DeleteChainSetByID", "04", branchUsed.arg(QStringLiteral("南店"))},   // a bill's
        {"DeleteChainSetByID", "05", branchUsed.arg(QStringLiteral("北店"))},   // a top-up's
    };
    // Holds both rights, so the refusals come from the rows in use and not from rights.
    Till &holderOfBoth = holder({R::Sys_Setup::CardTypes, R::Sys_Setup::Operators});
    const QString before = snapshot();
    for (const Case &c : cases) {
        QCborArray p{QString(), QString::fromLatin1(c.id)};
        // Result 1 with the message in p[0] is the in-use refusal, unlike R::RefusedResult for a
        // missing right.
        EXPECT_EQ(holderOfBoth.call(QString::fromLatin1(c.method), p).toInteger(-99), 1) << c.method << " " << c.id;
        EXPECT_EQ(RpcValue::toText(p[0]), c.refusal) << c.method << " " << c.id;
    }
    EXPECT_EQ(snapshot(), before);
}

// A card type deleted behind the server's back (a raw write on the file) prices nothing: no
// default factor, uses, rate or points stand in for it. The walk-in member holds no type.
TEST_F(ServerRights, ACardTypeThatIsGoneIsRefusedNeverPricedByADefault)
{
    // Only a stored-value top-up stores money, and only a count-card top-up adds uses (10). Each
    // top-up is 100 paid.
    auto topUp = [](TopUpKind kind) {
        TopUpEntry e;
        e.kind = kind;
        e.cardNo = QStringLiteral("00001");
        e.paid = Currency::fromInt(100);
        e.stored = kind == TopUpKind::StoredValue ? e.paid : Currency();
        e.uses = kind == TopUpKind::CountCard ? 10 : 0;
        return QCborArray{QString(), RpcValue::fromPacket(TopUpPacket(e, Admin, QStringLiteral("总店")))};
    };
    auto sale = [](const QString &member) {
        Sale s;
        s.member = member;
        s.payText = QStringLiteral("现金结帐");
        s.lines = {TestLine(QStringLiteral("G1"), 5)};
        s.total = s.cash = 5;
        return consumeParams(s);
    };
    // Shadows the file's Case for this test.
    struct Case
    {
        const char *label;
        // An empty text removes nothing first.
        const char *gone;   // written on the file first
        const char *method;
        std::function<QCborArray()> params;
        qint64 result;
        QString text;   // Result_Str, or AMsg of the sale
        // Index of the parameter whose text is compared: 0 for Result_Str, 21 for the sale's AMsg,
        // and -1 to skip the check.
        int textAt = 0;
    };
    // Removals are not undone, so each case runs on a file already missing what earlier cases
    // removed.
    const Case cases[] = {
        {"sale, level gone", "DELETE FROM Rebate_Card WHERE C_R_Name = '普通会员'", "SaveConsume",
         [&] { return sale(QStringLiteral("00001")); }, -15, QStringLiteral("会员等级不存在：普通会员"), 21},
        {"top-up earning points by level, level gone", "UPDATE Integral SET Formula = 0, Integral_Mod = 2", "Update_Member_Money_PC",
         [&] { return topUp(TopUpKind::StoredValue); }, 1, QStringLiteral("会员等级“普通会员”不存在，不能交费")},
        {"stored-value top-up, type gone", "DELETE FROM Bank_Card", "Update_Member_Money_PC",
         [&] { return topUp(TopUpKind::StoredValue); }, 1, QStringLiteral("储值卡类型“VIP卡”不存在，不能交费")},
        {"count top-up, type gone", "DELETE FROM Degree_Card", "Update_Member_Money_PC",
         [&] { return topUp(TopUpKind::CountCard); }, 1, QStringLiteral("计次卡类型“洗车卡”不存在，不能交费")},
        {"count use, type gone", "", "SaveCountConsume", [] { return useParams(Use{}); }, -10, QString(), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Tests for a non-empty text by its first character.
        if (*c.gone)
            db->exec(QString::fromUtf8(c.gone));
        QCborArray p = c.params();
        // Taken after the removal, so only what the method itself writes would differ.
        const QString before = snapshot();
        EXPECT_EQ(till->call(QString::fromLatin1(c.method), p).toInteger(-99), c.result);
        if (c.textAt >= 0) {
            EXPECT_EQ(RpcValue::toText(p[c.textAt]), c.text);
        }
        EXPECT_EQ(snapshot(), before);
    }
    // After all the removals above, a sale to member 88888888 must still be 0, because that member
    // holds no type.
    QCborArray walkIn = sale(QStringLiteral("88888888"));
    EXPECT_EQ(till->call(QStringLiteral("SaveConsume"), walkIn).toInteger(-99), 0) << RpcValue::toText(walkIn[21]).toStdString();
}

TEST_F(ServerRights, ARightTakenAwayCountsFromTheOperatorsNextCall)
{
    Till &clerk = holder({R::Member::Transfer});
    // Moves 1.0 from 00001 to 00002, booked as admin at "总店".
    QCborArray p{QStringLiteral("00001"), QStringLiteral("00002"), Admin, QString(), QStringLiteral("总店"), 1.0};
    // A copy is kept for the second call, since the first may write back into `p`.
    QCborArray again = p;
    ASSERT_EQ(clerk.call(QStringLiteral("Transfer"), p).toInteger(-99), 0);

    // Built by hand as the id and name holder gives an operator whose one flag is area 2, position
    // 9. It reaches the clerk only while R::Member::Transfer is that flag.
    QCborArray update{QStringLiteral("id-op_f2_9"), QStringLiteral("op_f2_9"), QString()};
    for (const QCborValue &s : powers({}))
        update.append(s);
    update.append(QString());
    update.append(QStringLiteral("总店"));
    // All five strings are set to '0' through admin's till while the clerk stays signed on.
    ASSERT_EQ(till->call(QStringLiteral("UpdateOperatorByID"), update).toInteger(-99), 0);
    // The clerk's session is not renewed; its next call is judged by the rights as they are now.
    EXPECT_EQ(clerk.call(QStringLiteral("Transfer"), again).toInteger(-99), R::RefusedResult);
}

// The settings the server works amounts and points out from, and the shop's SMS account, are
// not written by SQL text, whoever sends it: only by their methods.
TEST_F(ServerRights, SettingsAreNotWrittenBySqlText)
{
    const struct
    {
        const char *sql;
        const char *table;   // named by the refusal
    } cases[] = {
        {"update Sys_Setup set ModMoney=1", "Sys_Setup"},
        {"update Sys_Setup set Decimal_Digits=0", "Sys_Setup"},
        {"update Sys_Setup set Integral=700000000", "Sys_Setup"},
        {"update Sys_Setup set Everyday=1", "Sys_Setup"},
        {"update Integral set Integral=0.01", "Integral"},
        {"update Integral set UseIntegral=1, Integral=0.01", "Integral"},
        {"insert into Integral (UseIntegral, Integral) values (1, 0.01)", "Integral"},
        {"delete from Integral", "Integral"},
        {"update SMS_SYS set SMS_Pass='x'", "SMS_SYS"},
        {"update SMS_SYS set SMS_Name='x', hyjf=1", "SMS_SYS"},
    };
    // Holds both settings rights, so refusing the SQL cannot rest on a missing flag.
    Till &holderOfBoth = holder({R::Sys_Setup::OtherSettings, R::Sys_Setup::PointsSettings});
    // holder({}) is the same rights-less operator the other tests use.
    const std::pair<Till *, const char *> tills[] = {{&holder({}), "no rights"}, {&holderOfBoth, "the settings' rights"}, {till.get(), "admin"}};
    for (const auto &[t, who] : tills) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(who) + ": " + c.sql);
            const QString before = snapshot();
            QString reason;
            // Each call is judged on its own: its snapshot is taken just before it.
            EXPECT_NE(exeSql(*t, QString::fromUtf8(c.sql), &reason), 0);
            // The refusal must name the table the SQL text tried to write.
            EXPECT_TRUE(reason.contains(QLatin1String(c.table))) << reason.toStdString();
            EXPECT_EQ(snapshot(), before);
        }
    }
}

// A holder of the right saves what the windows let it type; a value out of bounds, of
// another kind or a switch without the figure it brings into use is refused naming the
// setting, and nothing of the row changes.
TEST_F(ServerRights, SettingsAreWrittenWithinBounds)
{
    // One operator holds only OtherSettings, for Update_Sys_Setup and Update_SMS_SYS; the next
    // holds only PointsSettings.
    Till &other = holder({R::Sys_Setup::OtherSettings});
    Till &points = holder({R::Sys_Setup::PointsSettings});
    // 26 characters, too wide for the SMS user name that the row below expects refused.
    const QString wide = QString(26, u'短');   // 52 bytes
    // The cases run in order, and each expected value is what the earlier ones left. "three
    // decimals" expects Decimal_Digits still 0 from the first case, and Integral stays 100 from
    // the second.
    const struct
    {
        const char *label;
        // The till the call goes through, choosing which right is being used.
        Till &by;
        const char *method;
        SettingsRow row;
        // Text the refusal must contain, naming the setting; an empty text means the row must be
        // saved.
        const char *refusal;   // empty: saved
        // Checked whether saved or refused: after a refusal it shows the earlier value still
        // there.
        const char *check;     // with a refusal, the row that stays
        const char *expected;
    } cases[] = {
        {"whole yuan at checkout, amounts editable", other, "Update_Sys_Setup",
         SettingsRow().flag("ModMoney", true).whole("Decimal_Digits", 0), "", "SELECT ModMoney || '/' || Decimal_Digits FROM Sys_Setup", "1/0"},
        {"points pay at 100 a yuan", other, "Update_Sys_Setup", SettingsRow().flag("Int_Consume", true).whole("Integral", 100), "",
         "SELECT Int_Consume || '/' || Integral FROM Sys_Setup", "1/100"},
        {"three decimals", other, "Update_Sys_Setup", SettingsRow().whole("Decimal_Digits", 3), "会员结帐时金额保留的小数位数",
         "SELECT Decimal_Digits FROM Sys_Setup", "0"},
        {"negative decimals", other, "Update_Sys_Setup", SettingsRow().whole("Decimal_Digits", -1), "会员结帐时金额保留的小数位数",
         "SELECT Decimal_Digits FROM Sys_Setup", "0"},
        {"points worth a yuan beyond bounds", other, "Update_Sys_Setup", SettingsRow().whole("Integral", 700000000), "等价于1元的积分",
         "SELECT Integral FROM Sys_Setup", "100"},
        {"points pay at no points a yuan", other, "Update_Sys_Setup", SettingsRow().whole("Integral", 0), "等价于1元的积分",
         "SELECT Integral FROM Sys_Setup", "100"},
        {"a switch sent as a number", other, "Update_Sys_Setup", SettingsRow().whole("ModMoney", 5), "会员消费时允许修改消费金额",
         "SELECT ModMoney FROM Sys_Setup", "1"},
        {"a group with one bad value", other, "Update_Sys_Setup",
         SettingsRow().flag("ModMoney", false).whole("jckxz", 10000), "计次卡会员每天限制刷卡的次数", "SELECT ModMoney || '/' || jckxz FROM Sys_Setup", "1/0"},
        {"search fields", other, "Update_Sys_Setup", SettingsRow().text("SelectTJ", QStringLiteral("1x1")), "会员消费时查询会员的条件",
         "SELECT SelectTJ FROM Sys_Setup", "11100000"},
        {"a column of no window", other, "Update_Sys_Setup", SettingsRow().text("U_Pass", QStringLiteral("x")), "U_Pass",
         "SELECT count(*) FROM Sys_Setup", "1"},
        {"money per point", points, "Update_Integral", SettingsRow().flag("UseIntegral", true).money("Integral", Currency::fromDouble(2.5)),
         "", "SELECT UseIntegral || '/' || Integral FROM Integral", "1/2.5"},
        {"a hundredth of a fen per point", points, "Update_Integral", SettingsRow().money("Integral", Currency::fromRaw(1)),
         "每消费多少元积1分", "SELECT Integral FROM Integral", "2.5"},
        {"goods points at no money per point", points, "Update_Integral",
         SettingsRow().flag("UseIntegral", true).money("Integral", Currency()), "每消费多少元积1分", "SELECT Integral FROM Integral", "2.5"},
        {"money per point beyond bounds", points, "Update_Integral", SettingsRow().money("Integral", Currency::fromInt(1000001)),
         "每消费多少元积1分", "SELECT Integral FROM Integral", "2.5"},
        {"introducer points at every 0 points", points, "Update_Integral",
         SettingsRow().flag("Multilayer", true).whole("Introducer", 0), "会员积多少分时介绍人积1分", "SELECT Multilayer FROM Integral", "0"},
        {"a stored-value rule of none", points, "Update_Integral", SettingsRow().whole("Formula", 3), "储值卡积分规则",
         "SELECT Formula FROM Integral", "1"},
        {"a day that is none", points, "Update_Integral", SettingsRow().text("DateTime1", QStringLiteral("2024-13-01")),
         "双倍积分的起始日期", "SELECT DateTime1 FROM Integral", ""},
        {"the SMS account", other, "Update_SMS_SYS", SettingsRow().text("SMS_Name", QStringLiteral("shop")).whole("net", 1), "",
         "SELECT SMS_Name || '/' || net FROM SMS_SYS", "shop/1"},
        {"an SMS user too wide", other, "Update_SMS_SYS", SettingsRow().text("SMS_Name", wide), "短信用户名称",
         "SELECT SMS_Name FROM SMS_SYS", "shop"},
        {"a network of none", other, "Update_SMS_SYS", SettingsRow().whole("net", 2), "短信网络", "SELECT net FROM SMS_SYS", "1"},
    };
    // Sets the value the "search fields" case must find unchanged after its refusal.
    db->exec(QStringLiteral("UPDATE Sys_Setup SET SelectTJ = '11100000'"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        QCborArray p = settingsParams(c.row);
        const QString before = snapshot();
        // -99 stands for an answer that is not an integer.
        const qint64 r = c.by.call(QString::fromLatin1(c.method), p).toInteger(-99);
        const QString refusal = QString::fromUtf8(c.refusal);
        if (refusal.isEmpty()) {
            EXPECT_EQ(r, 0) << RpcValue::toText(p[0]).toStdString();
        } else {
            // A settings refusal answers 1 with the setting's name in p[0].
            EXPECT_EQ(r, 1);
            EXPECT_TRUE(RpcValue::toText(p[0]).contains(refusal)) << RpcValue::toText(p[0]).toStdString();
            // Only refusals are checked by snapshot; a save is checked by its query alone.
            EXPECT_EQ(snapshot(), before);
        }
        // Run for every case, so a refused row also shows its prior value.
        EXPECT_EQ(db->scalar(QString::fromUtf8(c.check)).toString(), QString::fromUtf8(c.expected));
    }

    // The first points row of a file without one.
    db->exec(QStringLiteral("DELETE FROM Integral"));
    // With no Integral row left, Update_Integral must insert one with these values: 1 row, 4 per
    // point, Formula 2.
    QCborArray first = settingsParams(SettingsRow().flag("UseIntegral", true).money("Integral", Currency::fromInt(4)).whole("Formula", 2));
    EXPECT_EQ(points.call(QStringLiteral("Update_Integral"), first).toInteger(-99), 0) << RpcValue::toText(first[0]).toStdString();
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT count(*) || '/' || Integral || '/' || Formula FROM Integral")).toString(),
              QStringLiteral("1/4/2"));
}

// The daily list's own switch needs no right, and its method sets that switch alone.
TEST_F(ServerRights, TheDailyListSwitchNeedsNoRight)
{
    Till &nobody = holder({});
    // ModMoney, Decimal_Digits and Integral joined into one text, to show Update_Everyday leaves
    // them alone.
    const QString others = db->scalar(QStringLiteral("SELECT ModMoney || Decimal_Digits || Integral FROM Sys_Setup")).toString();
    // Turned on and then off, so each value is seen written, and the switch ends at 0.
    for (const bool on : {true, false}) {
        // Empty Result_Str slot, then the switch.
        QCborArray p{QString(), on};
        EXPECT_EQ(nobody.call(QStringLiteral("Update_Everyday"), p).toInteger(-99), 0) << RpcValue::toText(p[0]).toStdString();
        EXPECT_EQ(db->scalar(QStringLiteral("SELECT Everyday FROM Sys_Setup")).toInt(), on ? 1 : 0);
    }
    // Only Everyday changed: the other three columns read as before both calls.
    EXPECT_EQ(db->scalar(QStringLiteral("SELECT ModMoney || Decimal_Digits || Integral FROM Sys_Setup")).toString(), others);
}

// Reminders are notes the till writes with SQL text, each with the right of the window that
// writes it: the reminder list's 添加修改删除提醒, or the cashier's own flag of that write.
TEST_F(ServerRights, ReminderTextNeedsTheRightOfItsWindow)
{
    // Reminder id 1 is the row the "change" case updates.
    db->exec(QStringLiteral("INSERT INTO M_Remind (id, M_id, Remind_Content) VALUES (1, '00001', '回访')"));
    // Each write pairs the list window's flag with the cashier's flag for that write as enough. As
    // not enough it pairs the list's view flag with a cashier flag of another write.
    const struct
    {
        const char *what;
        QString sql;
        std::vector<Flag> enough;
        std::vector<Flag> notEnough;
    } cases[] = {
        {"add", QStringLiteral("insert into M_Remind (M_id,Remind_DateTime,Remind_Type,Remind_bz,Remind_Content) "
                               "values ('00001','08:30',1,'08:30','回访')"),
         {R::Member::EditReminds, R::M_Consume::AddRemind}, {R::Member::ViewReminds, R::M_Consume::ChangeRemind}},
        {"change", QStringLiteral("update M_Remind set Remind_Content='再访' where id=1"),
         {R::Member::EditReminds, R::M_Consume::ChangeRemind}, {R::Member::ViewReminds, R::M_Consume::AddRemind}},
        {"delete", QStringLiteral("delete from M_Remind where id=999"),
         {R::Member::EditReminds, R::M_Consume::DeleteRemind}, {R::Member::ViewReminds, R::M_Consume::ChangeRemind}},
    };
    // Deletes target id 999, which no row has. The answer is then judged on the right alone, and
    // the rows stay as they are.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Snapshot, then the refused call: the reason must be the no-right text exactly and
        // nothing written.
        auto refused = [&](Till &t, const std::string &who) {
            const QString before = snapshot();
            QString reason;
            EXPECT_NE(exeSql(t, c.sql, &reason), 0) << who;
            EXPECT_EQ(reason, QStringLiteral("您没有权限操作该功能！")) << who;
            EXPECT_EQ(snapshot(), before) << who;
        };
        refused(holder({}), "no rights");
        for (const Flag &f : c.notEnough)
            refused(holder({f}), flagName(f).toStdString());
        // Each enough flag alone must get 0. The "add" case inserts a reminder each time it
        // succeeds.
        for (const Flag &f : c.enough) {
            QString reason;
            EXPECT_EQ(exeSql(holder({f}), c.sql, &reason), 0) << flagName(f).toStdString() << ": " << reason.toStdString();
        }
    }
    // Judged at every run, by the rights as they are then.
    Till &clerk = holder({R::M_Consume::ChangeRemind});
    // Changes reminder 1, which the clerk's ChangeRemind flag allows.
    const QString change = QStringLiteral("update M_Remind set Remind_Content='三访' where id=1");
    QString reason;
    ASSERT_EQ(exeSql(clerk, change, &reason), 0) << reason.toStdString();
    // The id and name holder gives an operator whose one flag is area 1, position 10. It reaches
    // the clerk only while R::M_Consume::ChangeRemind is that flag.
    QCborArray update{QStringLiteral("id-op_f1_10"), QStringLiteral("op_f1_10"), QString()};
    for (const QCborValue &s : powers({}))
        update.append(s);
    update.append(QString());
    update.append(QStringLiteral("总店"));
    ASSERT_EQ(till->call(QStringLiteral("UpdateOperatorByID"), update).toInteger(-99), 0);
    // The same text, after the rights were taken away, is refused on the clerk's next run.
    EXPECT_NE(exeSql(clerk, change, &reason), 0);
    EXPECT_EQ(reason, QStringLiteral("您没有权限操作该功能！"));
}

// Every method's row says who may call it (a method cannot be added without): the flags
// the till tests, each a flag of the till's table, that it checks its own right, that it
// needs none, or that it runs before the sign-on.
TEST(ServerRightsTable, EveryDataChangingMethodHasItsRights)
{
    using Who = MethodRight::Who;
    // Every name the server's table holds is checked, so a method added without its right fails
    // here.
    const MethodTable &t = MethodTable::instance();
    for (const QString &name : t.names()) {
        SCOPED_TRACE(name.toStdString());
        const MethodSignature *sig = t.signature(name);
        // A method asks for flags exactly when it lists some.
        EXPECT_EQ(sig->right.who == Who::AnyFlag, !sig->right.flags.empty());
        // methodRights gives as many flags as the row lists.
        EXPECT_EQ(methodRights(name).size(), sig->right.flags.size());
        // Each flag must be one of the till's.
        for (const Flag &f : methodRights(name))
            EXPECT_TRUE(R::isFlag(f));
        // Before the sign-on no method's transaction changes data but the daily update's,
        // which takes no input (the sign-on opens its own, after the password).
        if (sig->work == MethodWork::Change && sig->right.who == Who::BeforeSignOn) {
            // Update_Dqhy is the only method allowed to change data before the sign-on.
            EXPECT_EQ(name.toStdString(), "Update_Dqhy");
        }
    }
}

// One value of a parameter's kind.
QCborValue sample(ParamKind kind)
{
    // A value for a parameter of each kind, so any method can be called with the right number and
    // kinds of parameters. Packet sends an empty array; Time sends the current moment.
    switch (kind) {
    case ParamKind::Text: return QString();
    case ParamKind::Int: return 0;
    case ParamKind::Dbl: return 1.0;
    case ParamKind::Bool: return false;
    case ParamKind::Cur: return RpcValue::fromCurrency(Currency());
    case ParamKind::Time: return RpcValue::fromDateTime(QDateTime::currentDateTime());
    case ParamKind::Packet: return RpcValue::fromPacket(QByteArray());
    case ParamKind::Bytes: return RpcValue::fromBytes(QByteArray("bytes"));
    }
    return {};
}

// What the rows say is what the server does: every method whose row asks for flags is
// refused to a signed-on operator who holds none, before it runs, with the refusal's answer
// and not a row of the database changed.
TEST_F(ServerRights, EveryMethodWhoseRowAsksForFlagsIsRefusedWithoutThem)
{
    // Signed on with all five strings '0'.
    Till &nobody = holder({});
    const MethodTable &t = MethodTable::instance();
    // Counts the methods that ask for flags. The test fails if none do, rather than passing on an
    // empty loop.
    int flagged = 0;
    for (const QString &name : t.names()) {
        const MethodSignature *sig = t.signature(name);
        if (sig->right.who != MethodRight::Who::AnyFlag)
            continue;
        SCOPED_TRACE(name.toStdString());
        ++flagged;
        // One sample per declared parameter. With this input the call's answer is compared with
        // the refusal alone.
        QCborArray p;
        for (const ParamSignature &param : sig->params)
            p.append(sample(param.kind));
        const QString before = snapshot();
        EXPECT_EQ(nobody.call(name, p).toInteger(-99), R::RefusedResult);
        // Only methods with a Result_Str can carry the refusal text.
        if (sig->hasResultStr()) {
            EXPECT_EQ(RpcValue::toText(p[0]), QStringLiteral("您没有权限操作该功能！"));
        }
        // Nothing written, though the method was called with sample values.
        EXPECT_EQ(snapshot(), before);
    }
    // At least one method must have been checked.
    EXPECT_GT(flagged, 0);
}

} // namespace
