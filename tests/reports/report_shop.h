/*
 * Fills the session's store with the fixture before each report test and offers helpers to read
 * results back. The constant tables below are the single source: SetUp writes them into Member,
 * Goods, M_Consume and StockChange, and tests filter the same tables to work out expected rows.
 * Times are kept as days back from the current date, so dayText and billTime turn them into stored
 * text at set-up time and inMonth tells which fall inside the default month. Lines take their time
 * and member from their bill through billOf, and sum and column read a result dataset's column for
 * comparison.
 */
#pragma once
// A small shop for the report windows: members with and without cards in two branches, goods,
// and bills of every kind inside and outside the default month (sales, a return, a count-card
// bill, a hung bill, a deleted bill whose lines the store still keeps, a bill of last month),
// plus top-ups, exchanges and manual points changes. The tests compute what each report must
// show from these tables themselves.

#include "admin_session.h"

#include "platform/text/TextFormat.h"
#include "reports/logic/ReportPrint.h"

#include <QDir>
#include <QFile>

#include <QDate>

// Empty rebate, bank or degree means no card of that kind; money is the card balance, degrees the
// remaining uses, and a nonzero state marks a disabled member.
struct ShopMember
{
    const char *id, *name, *shorthand, *rebate, *bank, *degree, *branch;
    double money;
    int degrees, state;
    int lastSaleDaysAgo;   // -1: never bought
    int expiresInDays;     // -1000: no expiry
    double consume;
    int points;
};

// A debt above zero marks a hung bill and del 1 a deleted one; earned goes to R_Integral and
// paidPoints to Integral.
struct ShopBill
{
    const char *id, *member;
    int daysAgo;
    double money;
    int degree;
    double debt;
    int del;
    const char *branch, *oper;
    int earned, paidPoints;
};

// A line has no time or member of its own: SetUp takes both from the bill it names.
struct ShopLine
{
    const char *bill, *goods;
    int state;   // 2 sale, 3 return
    double price, rebate, memberPrice, qty, cost;
    const char *branch;
};

// State 1 is written as G_State -1 and 0 as 0; G04 is the only goods written with 0.
struct ShopGoods
{
    const char *id, *name, *shorthand, *sort, *barcode;
    double purchase, sale, cost, stock;
    int state;
};

// Four members have state 0; M003 alone is disabled, holds a stored-value card with a zero balance
// and has never bought.
inline const ShopMember ShopMembers[] = {
    {"M001", "张三", "ZS", "金卡", "储值卡", "", "总店", 50, 0, 0, 40, 0, 1200, 300},
    {"M002", "李四", "LS", "银卡", "", "十次卡", "分店一", 0, 2, 0, 1, 5, 300, 50},
    {"M003", "王五", "WW", "", "储值卡", "", "总店", 0, 0, 1, -1, 1, 0, 0},
    {"M004", "赵六", "ZL", "", "", "", "分店一", 0, 0, 0, 0, -1000, 90, 20},
    {"M005", "钱七", "QQ", "金卡", "储值卡", "十次卡", "总店", -5, 0, 0, 10, 0, 40, 0},
};

// XF006, 40 days back, is the only bill outside the default month, and XF007 is the only bill of
// today.
inline const ShopBill ShopBills[] = {
    {"XF001", "M001", 2, 100, 0, 0, 0, "总店", "admin", 10, 0},
    {"XF002", "M001", 1, -30, 0, 0, 0, "总店", "admin", -3, 0},
    {"XF003", "M002", 3, 0, 1, 0, 0, "分店一", "小王", 0, 0},     // a count-card use
    {"XF004", "M002", 4, 80, 0, 80, 0, "分店一", "小王", 8, 0},   // hung
    {"XF005", "M001", 5, 500, 0, 0, 1, "总店", "admin", 50, 0},   // deleted
    {"XF006", "M004", 40, 70, 0, 0, 0, "分店一", "admin", 7, 0},  // last month
    {"XF007", "M004", 0, 20, 0, 0, 0, "分店一", "admin", 2, 5},   // part paid with points
    {"XF008", "M005", 6, 45.5, 2, 0, 0, "总店", "小王", 4, 0},
};

inline const ShopLine ShopLines[] = {
    {"XF001", "G01", 2, 30, 1, 30, 2, 20, "总店"},
    {"XF001", "G02", 2, 50, 0.8, 40, 1, 25, "总店"},
    {"XF002", "G01", 3, 30, 1, 30, 1, 20, "总店"},
    {"XF004", "G02", 2, 50, 0.8, 40, 2, 25, "分店一"},
    {"XF005", "G01", 2, 30, 1, 30, 10, 20, "总店"},
    {"XF006", "G01", 2, 30, 1, 35, 2, 20, "分店一"},
    {"XF007", "G03", 2, 20, 1, 20, 1, 8, "分店一"},
    {"XF008", "G01", 2, 30, 1, 30, 1, 20, "总店"},
    {"XF008", "G03", 2, 20, 0.9, 18, 0.5, 8, "总店"},
};

inline const ShopGoods ShopGoodsList[] = {
    {"G01", "洗发水", "XFS", "日化", "690001", 15, 30, 20, 12, 1},
    {"G02", "牙膏", "YG", "日化", "690002", 20, 50, 25, 3.5, 1},
    {"G03", "面包", "MB", "食品", "690003", 5, 20, 8, 40, 1},
    {"G04", "旧饼干", "JBG", "食品", "690004", 2, 6, 3, 7, 0},
};

// A bill still hung: no sale until it is settled.
inline bool hung(const ShopBill &b) { return b.debt > 0; }
// The lines a sales figure counts: of live bills that are not hung.
inline bool sold(const ShopBill &b) { return !b.del && !hung(b); }

// The date daysAgo days before today, formatted as the store keeps dates.
inline QString dayText(int daysAgo) { return TextFormat::dateText(QDate::currentDate().addDays(-daysAgo)); }
// The minute is the id's fifth character read as a digit, so "XF003" gets 10:03:00; these ids all
// differ in that character, giving each bill its own time on its day.
inline QString billTime(const ShopBill &b) { return dayText(b.daysAgo) + QStringLiteral(" 10:%1:00").arg(b.id[4] - '0', 2, 10, QLatin1Char('0')); }
// An unknown id falls back to the first bill rather than failing.
inline const ShopBill &billOf(const char *id)
{
    for (const ShopBill &b : ShopBills)
        if (qstrcmp(b.id, id) == 0)
            return b;
    return ShopBills[0];
}
// An unknown id falls back to the first member rather than failing.
inline const ShopMember &memberOf(const char *id)
{
    for (const ShopMember &m : ShopMembers)
        if (qstrcmp(m.id, id) == 0)
            return m;
    return ShopMembers[0];
}
// In the default month (one month back to today).
inline bool inMonth(int daysAgo) { return QDate::currentDate().addDays(-daysAgo) >= QDate::currentDate().addMonths(-1); }

class ReportShop : public AdminSession
{
protected:
    void SetUp() override
    {
        AdminSession::SetUp();
        // A fatal failure in the session set-up leaves no store to fill, so the rest is skipped.
        if (HasFatalFailure())
            return;
        // The printouts' templates, shipped beside the program.
        QDir().mkpath(folder.filePath(QStringLiteral("report")));
        // QFile::copy creates no folders, so the report folder is made first; a failed copy stops
        // the test and names the file.
        for (const QString &file : ReportFiles::all())
            ASSERT_TRUE(QFile::copy(QStringLiteral(QZORIN_SOURCE_DIR "/") + file, folder.filePath(file))) << file.toStdString();
        // Turns a UTF-8 literal into a quoted SQL text value through QuotedStr.
        auto q = [](const char *s) { return QuotedStr(QString::fromUtf8(s)); };
        // Adds the second branch, 分店一, under id 02.
        exec(QStringLiteral("insert into ChainSet (id,Chain_Name) values ('02','分店一')"));
        // The shop's own members only.
        exec(QStringLiteral("delete from Member"));
        // Each pair is a table with its column list and a type name; the loop numbers their ids T1
        // to T4 in this order.
        const std::pair<const char *, const char *> cardTypes[] = {
            {"Rebate_Card (id,C_R_Name)", "金卡"}, {"Rebate_Card (id,C_R_Name)", "银卡"}, {"Bank_Card (id,C_B_Name)", "储值卡"},
            {"Degree_Card (id,C_D_Name)", "十次卡"}};
        int typeId = 0;
        for (const auto &[table, name] : cardTypes)
            exec(QStringLiteral("insert into %1 values ('T%2',%3)").arg(QLatin1String(table)).arg(++typeId).arg(q(name)));
        for (const char *sort : {"日化", "食品"})
            exec(QStringLiteral("insert into Goods_Sort (G_Sort) values (%1)").arg(q(sort)));
        for (const ShopMember &m : ShopMembers) {
            const QDate today = QDate::currentDate();
            // Each .arg fills the lowest-numbered placeholder still open, so the calls follow the
            // column order; a member with no last sale or no expiry gets empty quoted text there.
            exec(QStringLiteral("insert into Member (M_id,M_Name,M_Shorthand,C_R_Name,C_B_Name,C_D_Name,C_Name,M_Money,M_Degree,"
                                "M_State,EndConsume,End_Data,M_Consume,M_Integral,Add_Data,M_Sex) values "
                                "(%1,%2,%3,%4,%5,%6,%7,%8,%9,%10,%11,%12,%13,%14,'2020-01-01','男')")
                     .arg(q(m.id), q(m.name), q(m.shorthand), q(m.rebate), q(m.bank), q(m.degree), q(m.branch))
                     .arg(m.money).arg(m.degrees).arg(m.state)
                     .arg(QuotedStr(m.lastSaleDaysAgo < 0 ? QString() : dayText(m.lastSaleDaysAgo) + QStringLiteral(" 09:00:00")),
                          QuotedStr(m.expiresInDays == -1000 ? QString() : TextFormat::dateText(today.addDays(m.expiresInDays))))
                     .arg(m.consume).arg(m.points));
        }
        // Enabled goods are written with G_State -1, so the disabled G04 is the one left with 0.
        for (const ShopGoods &g : ShopGoodsList)
            exec(QStringLiteral("insert into Goods (G_id,G_Name,G_Shorthand,G_Sort,G_TM,P_Price,S_Price,Cost_Price,S_Amount,G_State,"
                                "G_Unit) values (%1,%2,%3,%4,%5,%6,%7,%8,%9,%10,'个')")
                     .arg(q(g.id), q(g.name), q(g.shorthand), q(g.sort), q(g.barcode))
                     .arg(g.purchase).arg(g.sale).arg(g.cost).arg(g.stock).arg(g.state ? -1 : 0));
        // Cash is money minus debt, e.g. 0 for the hung XF004 (80 - 80), and C_Gd is 1 only for
        // hung bills.
        for (const ShopBill &b : ShopBills)
            exec(QStringLiteral("insert into M_Consume (Consume_id,Date_Time,M_id,Consume_Money,Consume_Degree,Debt,del_zt,C_Name,"
                                "U_Name,R_Integral,Integral,Cash,C_Gd,Consume_BZ) values (%1,%2,%3,%4,%5,%6,%7,%8,%9,%10,%11,%12,%13,'备注')")
                     .arg(q(b.id), QuotedStr(billTime(b)), q(b.member))
                     .arg(b.money).arg(b.degree).arg(b.debt).arg(b.del)
                     .arg(q(b.branch), q(b.oper))
                     .arg(b.earned).arg(b.paidPoints).arg(b.money - b.debt).arg(hung(b) ? 1 : 0));
        // A sale line puts its quantity in Amount_OUT and a return line in Amount_IN, the other
        // side getting 0.
        for (const ShopLine &l : ShopLines) {
            const ShopBill &b = billOf(l.bill);
            exec(QStringLiteral("insert into StockChange (State,Date_Time,G_id,Price,Rebate,Member_Price,Amount_OUT,Amount_IN,Profit,"
                                "Consume_id,M_id,C_Name) values (%1,%2,%3,%4,%5,%6,%7,%8,%9,%10,%11,%12)")
                     .arg(l.state)
                     .arg(QuotedStr(billTime(b)), q(l.goods))
                     .arg(l.price).arg(l.rebate).arg(l.memberPrice)
                     .arg(l.state == 2 ? l.qty : 0).arg(l.state == 3 ? l.qty : 0).arg(l.cost)
                     .arg(q(l.bill), q(b.member), q(l.branch)));
        }
    }

    // The numbers of a dataset's column, summed.
    static double sum(TClientDataSet &cds, const char *field)
    {
        double s = 0;
        const int c = cds.FieldIndex(QLatin1String(field));
        // A missing field fails this expectation, and the loop guard then leaves the sum at 0
        // instead of reading column -1.
        EXPECT_GE(c, 0) << field;
        for (int r = 0; c >= 0 && r < cds.RecordCount(); ++r)
            s += cds.NumberAt(r, c);
        return s;
    }
    static QStringList column(TClientDataSet &cds, const char *field)
    {
        QStringList out;
        // Unlike sum, a missing field just yields an empty list, with no failure of its own.
        const int c = cds.FieldIndex(QLatin1String(field));
        for (int r = 0; c >= 0 && r < cds.RecordCount(); ++r)
            out << cds.TextAt(r, c);
        return out;
    }
};
