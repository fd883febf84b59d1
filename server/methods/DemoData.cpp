/*
 * Seeds a shop database that has no members of its own with sample categories, units, goods, card
 * types, level prices and members, so the till can be tried at once. fill checks for existing
 * members first, then runs fillGoods, fillCardTypes and fillMembers and a work-log row inside one
 * Store::Transaction. It commits only after all of them. The order matters: categories and units
 * go in before the goods that name them, and member levels and cards before the members that name
 * them.
 */
#include "server/methods/DemoData.h"

#include "platform/text/TextFormat.h"
#include "rules/Names.h"
#include "server/methods/MemberPass.h"
#include "server/store/Store.h"

#include <QDate>
#include <QDateTime>

namespace DemoData {

namespace {

// Wraps Store::exec so the statements can be written as UTF-8 literals; args is empty for
// statements whose values are inline.
void exec(Store &s, const char *sql, const QVariantList &args = {}) { s.exec(QString::fromUtf8(sql), args); }

void fillGoods(Store &s)
{
    for (const char *sort : {"饮料", "零食", "服务"})
        exec(s, "INSERT INTO Goods_Sort (G_Sort) VALUES (?)", {QString::fromUtf8(sort)});
    for (const char *unit : {"瓶", "袋", "次", "小时"})
        exec(s, "INSERT INTO Goods_Unit (G_Unit) VALUES (?)", {QString::fromUtf8(unit)});
    // id, category, name, shorthand, unit, barcode, stock kind, purchase, sale, cost, stock,
    // points per unit, timed rule and price
    struct G { const char *id, *sort, *name, *shorthand, *unit, *barcode; int stockState; double p, s, cost, amount; int points, jsspZt; double jsspJe; };
    // Stock_State 0 goods carry stock and cost; kind 1 (3001) has no stock but a cost of 8.0; kind
    // 2 (3002) has timing price Jssp_Je 20.0, the same as its S_Price.
    const G goods[] = {
        {"1001", "饮料", "矿泉水", "KQS", "瓶", "6900000000011", 0, 1.0, 2.0, 1.0, 200, 0, 0, 0},
        {"1002", "饮料", "可乐", "KL", "瓶", "6900000000028", 0, 2.0, 3.5, 2.0, 120, 1, 0, 0},
        {"2001", "零食", "薯片", "SP", "袋", "6900000000035", 0, 4.0, 6.8, 4.0, 60, 0, 0, 0},
        {"3001", "服务", "洗车", "XC", "次", "", 1, 0, 30.0, 8.0, 0, 5, 0, 0},
        {"3002", "服务", "台球", "TQ", "小时", "", 2, 0, 20.0, 0, 0, 0, 0, 20.0},
    };
    // Every goods goes in with G_State 1, switched on.
    for (const G &g : goods)
        exec(s, "INSERT INTO Goods (G_id, G_Sort, G_Name, G_Shorthand, G_Unit, G_TM, Stock_State, P_Price, S_Price, "
                "Cost_Price, S_Amount, G_Integral, Jssp_Zt, Jssp_Je, G_State) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1)",
             {QString::fromUtf8(g.id), QString::fromUtf8(g.sort), QString::fromUtf8(g.name), QString::fromUtf8(g.shorthand),
              QString::fromUtf8(g.unit), QString::fromUtf8(g.barcode), g.stockState, g.p, g.s, g.cost, g.amount, g.points,
              g.jsspZt, g.jsspJe});
    // Crisps are on offer for the next month.
    const QDate today = QDate::currentDate();
    // The offer price 5.8 is below the sale price 6.8 and runs from today to the same day next
    // month.
    exec(s, "UPDATE Goods SET Price_State = 1, Special_offer = 5.8, Date_Time1 = ?, Date_Time2 = ? WHERE G_id = '2001'",
         {TextFormat::dateText(today), TextFormat::dateText(today.addMonths(1))});
}

void fillCardTypes(Store &s)
{
    // C_Up and C_Down bound each level's consumption: 0 to 999.99, 1000 to 4999.99, 5000 and up.
    // The demo members' M_Consume of 6000, 300 and 1500 fall in the gold, ordinary and silver
    // ranges they are given.
    exec(s, "INSERT INTO Rebate_Card (id, C_R_Name, C_Rebate, C_Up, C_Down, jfje) VALUES "
            "('100001', '普通会员', 1, 0, 999.99, 1), ('100002', '银卡会员', 0.95, 1000, 4999.99, 1), "
            "('100003', '金卡会员', 0.9, 5000, 99999999, 1)");
    // Level prices: gold members pay 3.00 for cola, silver members get crisps at 85 %.
    exec(s, "INSERT INTO Grade_Rebate (C_R_Name, G_ID, DJ_Rebate, DJ_Price, DJ_ZT) VALUES "
            "('金卡会员', '1002', 1, 3, 1), ('银卡会员', '2001', 0.85, 0, 0)");
    // C_Percent scales a deposit: paying 100 onto the second card credits 110, as its remark
    // states.
    exec(s, "INSERT INTO Bank_Card (id, C_B_Name, C_Class, C_Percent, C_Add, C_Encouragement, C_Bz) VALUES "
            "('200001', '储值卡', 1, 1, 0, 0, '实际存入卡内金额=交费金额*1.00'), "
            "('200002', '优惠储值卡', 1, 1.1, 0, 0, '实际存入卡内金额=交费金额*1.10')");
    // 250 buys 10 uses; member 00003 starts with all 10 in M_Degree.
    exec(s, "INSERT INTO Degree_Card (id, C_D_Name, C_Expenditure, C_Degree, C_Bz) VALUES "
            "('300001', '洗车十次卡', 250, 10, '交费250.00元，可使用10次')");
}

void fillMembers(Store &s)
{
    const QString joined = TextFormat::dateText(QDate::currentDate());
    // Computed once and shared by the members with withPass set; the others get empty M_Pass and
    // M_PassHash.
    const MemberPass::Columns pass = *MemberPass::columnsFor(memberPassword(), false);
    struct M { const char *id, *name, *shorthand, *level, *bank, *degree; double money; int points, uses; const char *tel, *sex, *introducer; bool withPass; double consume; };
    const M members[] = {
        {"00001", "张三", "ZS", "金卡会员", "储值卡", "", 500, 1200, 0, "13800000001", "男", "", true, 6000},
        {"00002", "李四", "LS", "普通会员", "优惠储值卡", "", 100, 80, 0, "13800000002", "女", "00001", false, 300},
        {"00003", "王五", "WW", "银卡会员", "", "洗车十次卡", 0, 300, 10, "13800000003", "男", "00001", true, 1500},
    };
    // Member 00001 is inserted first, so the rows naming it as introducer follow it. Every member
    // gets M_State 0, AutoUp 1 and the admin as U_Name.
    for (const M &m : members)
        exec(s, "INSERT INTO Member (M_id, M_Name, M_Shorthand, Add_Data, C_R_Name, C_B_Name, C_D_Name, M_Money, "
                "M_Integral, M_Degree, M_Consume, M_Tel, M_Sex, M_State, AutoUp, M_Pass, M_PassHash, M_Introducer, U_Name, C_Name) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0, 1, ?, ?, ?, ?, '总店')",
             {QString::fromUtf8(m.id), QString::fromUtf8(m.name), QString::fromUtf8(m.shorthand), joined,
              QString::fromUtf8(m.level), QString::fromUtf8(m.bank), QString::fromUtf8(m.degree), m.money, m.points, m.uses,
              m.consume, QString::fromUtf8(m.tel), QString::fromUtf8(m.sex), m.withPass ? pass.pass : QString(),
              m.withPass ? pass.hash : QString(), QString::fromUtf8(m.introducer), QString::fromUtf16(Names::Admin)});
}

} // namespace

bool fill(Store &store, QString *error)
{
    try {
        // The walk-in member is not counted, so a database holding only it still takes the demo
        // rows.
        const int members = store.scalar(QStringLiteral("SELECT count(*) FROM Member WHERE M_id <> '%1'").arg(QStringView(Names::WalkInMember))).toInt();
        if (members > 0) {
            *error = QStringLiteral("数据库已有 %1 个会员，不装入示例数据（示例数据只装入没有会员的新数据库）；"
                                    "请去掉 --demo-data（scripts/run 的 --demo）再启动。").arg(members);
            return false;
        }
        // Opened only after the check passes. A StoreError thrown by any insert skips t.commit()
        // and lands in the catch below, so the transaction is left uncommitted.
        Store::Transaction t(store);
        fillGoods(store);
        fillCardTypes(store);
        fillMembers(store);
        store.exec(QStringLiteral("INSERT INTO Log_Work (Log_Time, Content, U_Name) VALUES (?, '装入示例数据', '系统')"),
                   {TextFormat::dateTimeText(QDateTime::currentDateTime())});
        t.commit();
        return true;
    } catch (const StoreError &e) {
        *error = QStringLiteral("装入示例数据失败，数据库没有改动：%1").arg(e.message());
        return false;
    }
}

} // namespace DemoData
