#pragma once
// A period's business for the windows that sum it (the shift handover, the comprehensive
// statistics): sales at both ends of the period, a hung bill, returns, count-card bills,
// deleted sales, returns and count-card bills, two operators, bills just outside the period,
// top-ups of both kinds, purchases, returns to suppliers and a sale's stock line, and goods
// enabled and disabled. The figures a window must show are summed here, apart from the
// program's queries.

#include "ServerProcess.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QString>

#include <cstdlib>

namespace BusinessShop {

// Amounts in cents, so that the expected sums are exact.
struct Bill
{
    const char *time;
    const char *op;
    long money, cash, reserve, credit, points, djq, zfb, wx, qt, debt, erase;
    int degree = 0;
    int deleted = 0;
};

struct TopUp
{
    const char *time;
    const char *op;
    int state;
    long money, bonus;
};

struct StockLine
{
    const char *time;
    const char *op;
    int state;
    long price;
    double amount;
};

struct Goods
{
    const char *id;
    double amount;
    long cost, price;
    int state;
};

inline const char *const From = "2024-05-01 08:00:00";
inline const char *const To = "2024-05-01 20:00:00";

// money, cash, reserve, credit, points, djq, zfb, wx, qt, debt, erase
inline const Bill Bills[] = {
    {"2024-05-01 08:00:00", "admin", 10000, 6000, 0, 0, 0, 0, 0, 4000, 0, 0, 0},            // at the start
    {"2024-05-01 20:00:00", "admin", 5050, 0, 3025, 1000, 100, 500, 325, 0, 200, 0, 30},    // at the end
    {"2024-05-01 12:00:00", "admin", 2000, 0, 0, 0, 0, 0, 0, 0, 0, 2000, 0},                // hung
    {"2024-05-01 12:30:00", "admin", -3000, -3000, 0, 0, 0, 0, 0, 0, 0, 0, 0},              // return
    {"2024-05-01 13:00:00", "admin", -2550, -500, -1050, -1000, -20, 0, 400, 0, 0, 0, 0},   // return
    {"2024-05-01 14:00:00", "admin", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3},                   // count card
    {"2024-05-01 15:00:00", "admin", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2},
    {"2024-05-01 15:30:00", "admin", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 1},                // deleted count
    {"2024-05-01 16:00:00", "admin", 99900, 99900, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},        // deleted sale
    {"2024-05-01 16:30:00", "admin", -800, -800, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},          // deleted return
    {"2024-05-01 10:00:00", "Cashier1", 7700, 7700, 0, 0, 0, 0, 0, 0, 0, 0, 0},             // other operator
    {"2024-05-01 11:00:00", "Cashier1", -1200, -200, -1000, 0, 0, 0, 0, 150, 0, 0, 0},
    {"2024-05-01 11:30:00", "Cashier1", 300, 0, 0, 0, 0, 0, 0, 0, 0, 300, 0},               // hung
    {"2024-05-01 12:00:00", "Cashier1", 1500, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4},             // count card, money
    {"2024-05-01 07:59:59", "admin", 4400, 4400, 0, 0, 0, 0, 0, 0, 0, 0, 0},                // before
    {"2024-05-01 20:00:01", "admin", 5500, 5500, 0, 0, 0, 0, 0, 0, 0, 0, 0},                // after
};

inline const TopUp TopUps[] = {
    {"2024-05-01 09:00:00", "admin", 1, 10000, 2000},
    {"2024-05-01 09:30:00", "admin", 1, 5050, 0},
    {"2024-05-01 10:00:00", "admin", 2, 8000, 500},
    {"2024-05-01 10:00:00", "Cashier1", 1, 100000, 0},
    {"2024-05-02 10:00:00", "admin", 2, 3000, 0},
};

inline const StockLine StockLines[] = {
    {"2024-05-01 11:00:00", "admin", 0, 200, 5},
    {"2024-05-01 11:10:00", "admin", 0, 150, 3},
    {"2024-05-01 11:20:00", "admin", 1, 200, 2},
    {"2024-05-01 11:30:00", "admin", 2, 999, 4},      // a sale line
    {"2024-05-01 11:40:00", "Cashier1", 0, 100, 50},
};

// The stock counts the enabled goods only.
inline const Goods GoodsRows[] = {
    {"1001", 12, 235, 400, 1},
    {"1002", 3, 1000, 1500, 1},
    {"1003", 40, 900, 999, 0},
};

inline QString cents(long c) { return QString::number(c / 100.0, 'f', 2); }
inline QString yuan(long c) { return cents(c) + "元"; }

// The rows as the sales, top-ups and purchases left them, written on the server's file.
inline void write(const ServerProcess &server, const QString &sql)
{
    QString why;
    ASSERT_TRUE(server.changeFile(sql, &why)) << sql.toStdString() << ": " << why.toStdString();
}

inline void insert(const ServerProcess &server)
{
    int n = 0;
    for (const Bill &b : Bills)
        write(server, QStringLiteral("insert into M_Consume (Consume_id,Date_Time,M_id,U_Name,Consume_Money,Cash,Reserve,"
                            "Credit_Card,Integral,FK_Djq,FK_Zfb,FK_Wx,FK_Qt,Debt,EraseMoney,Consume_Degree,C_Gd,del_zt) "
                            "values ('B%1','%2','2001','%3',%4,%5,%6,%7,%8,%9,%10,%11,%12,%13,%14,%15,%16,%17)")
                 .arg(++n)
                 .arg(b.time, b.op, cents(b.money), cents(b.cash), cents(b.reserve), cents(b.credit))
                 .arg(b.points)
                 .arg(cents(b.djq), cents(b.zfb), cents(b.wx), cents(b.qt), cents(b.debt), cents(b.erase))
                 .arg(b.degree)
                 .arg(b.debt != 0 ? 1 : 0)
                 .arg(b.deleted));
    for (const TopUp &t : TopUps)
        write(server, QStringLiteral("insert into M_Money (M_id,Money_State,M_Money,Preferential_Money,Money_DateTime,U_Name) "
                            "values ('2001',%1,%2,%3,'%4','%5')")
                 .arg(t.state)
                 .arg(cents(t.money), cents(t.bonus), t.time, t.op));
    for (const StockLine &l : StockLines)
        write(server, QStringLiteral("insert into StockChange (State,Date_Time,G_id,Price,%1,U_Name) values (%2,'%3','1001',%4,%5,'%6')")
                 .arg(l.state == 0 ? "Amount_IN" : "Amount_OUT")
                 .arg(l.state)
                 .arg(l.time, cents(l.price))
                 .arg(l.amount)
                 .arg(l.op));
}

inline void insertGoods(const ServerProcess &server)
{
    for (const Goods &g : GoodsRows)
        write(server, QStringLiteral("insert into Goods (G_id,G_Name,S_Amount,Cost_Price,S_Price,G_State) values ('%1','g%1',%2,%3,%4,%5)")
                 .arg(QLatin1String(g.id))
                 .arg(g.amount)
                 .arg(cents(g.cost), cents(g.price))
                 .arg(g.state));
}

// What the figures of the period must be for one operator (empty: all of them), summed here
// by the rules: deleted bills count nowhere, count-card bills only as such, a hung bill is no
// sale but its amount is the hung amount; returns by the absolute value of their four older parts.
inline QMap<QString, QString> expected(const QString &op, const QString &from = From, const QString &to = To)
{
    const auto in = [&](const char *time, const char *who) {
        return (op.isEmpty() || op == QLatin1String(who)) && QString(time) >= from && QString(time) <= to;
    };
    long s[11] = {}, r[11] = {};
    long sCount = 0, rCount = 0, cCount = 0, uses = 0;
    for (const Bill &b : Bills) {
        if (!in(b.time, b.op) || b.deleted)
            continue;
        const long v[11] = {b.money, b.cash, b.reserve, b.credit, b.points, b.djq, b.zfb, b.wx, b.qt, b.debt, b.erase};
        if (b.degree != 0) {
            ++cCount;
            uses += b.degree;
        } else if (b.money >= 0) {
            sCount += b.debt == 0 ? 1 : 0;
            for (int i = 0; i < 11; ++i)
                s[i] += v[i];
        } else {
            ++rCount;
            for (int i = 0; i < 11; ++i)
                r[i] += i >= 1 && i <= 4 ? std::labs(v[i]) : v[i];
        }
    }
    long t1 = 0, t1b = 0, t2 = 0, t2b = 0;
    for (const TopUp &t : TopUps) {
        if (!in(t.time, t.op))
            continue;
        (t.state == 1 ? t1 : t2) += t.money;
        (t.state == 1 ? t1b : t2b) += t.bonus;
    }
    long pCount = 0, qCount = 0;
    double pAmount = 0, qAmount = 0;
    long pTotal = 0, qTotal = 0;
    for (const StockLine &l : StockLines) {
        if (!in(l.time, l.op))
            continue;
        if (l.state == 0) {
            ++pCount, pAmount += l.amount, pTotal += long(l.price * l.amount);
        } else if (l.state == 1) {
            ++qCount, qAmount += l.amount, qTotal += long(l.price * l.amount);
        }
    }
    const long cash = s[1] - r[1] + t1 + t2;
    const long net[] = {s[3] - r[3], s[5] - r[5], s[7] - r[7], s[6] - r[6], s[8] - r[8]};   // credit djq wx zfb qt
    return {
        {"XFDS", QString::number(sCount) + "单"}, {"CZKXF", yuan(s[2])}, {"XJXF", yuan(s[1])}, {"XYKXF", yuan(s[3])},
        {"JFXF", QString::number(s[4]) + "分"}, {"DJQXF", yuan(s[5])}, {"ZFBXF", yuan(s[6])}, {"WXXF", yuan(s[7])},
        {"QTXF", yuan(s[8])}, {"GDJE", yuan(s[9])}, {"MLJE", yuan(s[10])},
        {"HYTHDS", QString::number(rCount) + "单"}, {"CZKTH", yuan(r[2])}, {"XJTH", yuan(r[1])}, {"XYKTH", yuan(r[3])},
        {"JFTH", QString::number(r[4]) + "分"}, {"DJQTH", yuan(r[5])}, {"ZFBTH", yuan(r[6])}, {"WXTH", yuan(r[7])},
        {"QTTH", yuan(r[8])},
        {"JCDS", QString::number(cCount) + "单"}, {"JCKXF", QString::number(uses) + "次"},
        {"CZJF", yuan(t1)}, {"JCJF", yuan(t2)}, {"YHJE", yuan(t1b + t2b)}, {"JFJEHJ", yuan(t1 + t2)},
        {"JHDS", QString::number(pCount) + "单"}, {"JHSL", QString::number(pAmount)}, {"JHZE", yuan(pTotal)},
        {"THDS", QString::number(qCount) + "单"}, {"THSL", QString::number(qAmount)}, {"THZE", yuan(qTotal)},
        {"JTHJEHJ", yuan(pTotal - qTotal)},
        {"XJXFHJ", yuan(cash)}, {"CZKHJ", yuan(s[2] - r[2])}, {"XYKHJ", yuan(net[0])}, {"DJQHJ", yuan(net[1])},
        {"WXHJ", yuan(net[2])}, {"ZFBHJ", yuan(net[3])}, {"QTHJ", yuan(net[4])},
        {"YYHJ", yuan(cash + net[0] + net[1] + net[2] + net[3] + net[4])},
    };
}

// The stock figures of the enabled goods, whatever the period or operator.
inline QMap<QString, QString> expectedStock()
{
    double amount = 0;
    long cost = 0, sale = 0;
    for (const Goods &g : GoodsRows) {
        if (!g.state)
            continue;
        amount += g.amount;
        cost += long(g.amount * g.cost);
        sale += long(g.amount * g.price);
    }
    return {{"KCZS", QString::number(amount)}, {"CBZJ", yuan(cost)}, {"XSZJ", yuan(sale)}};
}

} // namespace BusinessShop
