/*
 * Fills a new shop file with generated rows, table by table, and ends with ANALYZE. Most tables
 * are built from a recursive CTE that counts i from 1 to n. Each value comes from i by modular
 * rules, so a given count always yields the same rows, except for the randomly chosen goods of the
 * sale lines. The member, goods and bill ids built here are the ones the later tables point at:
 * printf('%07d') for members and 'G%05d' for goods.
 */
#include "ShapedShop.h"

#include "server/store/Store.h"

namespace ShapedShop {

void fill(Store &s)
{
    // Prefixes an INSERT … SELECT … FROM n. For example, rows(3) makes n yield i = 1, 2, 3.
    auto rows = [](int n) { return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ").arg(n); };
    s.exec(QStringLiteral("INSERT INTO Rebate_Card (id, C_R_Name, C_Rebate, jfje) VALUES ('11', '银卡会员', 0.95, 1), "
                          "('12', '金卡会员', 0.9, 1)"));
    // No member has an inner number (a shop that uses them is the rarer one), one in twenty a stored-value or count card;
    // a fifth left the phone empty.
    s.exec(rows(Members) + QStringLiteral(
        "INSERT INTO Member (M_id, Use_ID, M_Name, M_Shorthand, M_Tel, Add_Data, C_R_Name, C_B_Name, C_D_Name, M_Money, "
        "M_Integral, M_Introducer, End_Data, M_State) "
        "SELECT printf('%07d', i), '', "
        "substr('张王李赵刘陈杨黄周吴', i % 10 + 1, 1) || '会员' || (i % 3000), 'HY' || i, "
        "CASE WHEN i % 5 = 0 THEN '' ELSE printf('139%08d', i) END, date('2020-01-01', '+' || (i % 1460) || ' days'), "
        "CASE i % 10 WHEN 0 THEN '金卡会员' WHEN 1 THEN '银卡会员' ELSE '普通会员' END, "
        "CASE WHEN i % 20 = 0 THEN 'VIP卡' ELSE '' END, CASE WHEN i % 20 = 1 THEN '洗车卡' ELSE '' END, "
        "(i % 1000) / 10.0, i % 5000, CASE WHEN i % 100 = 0 THEN printf('%07d', i - 1) ELSE '' END, "
        "CASE WHEN i % 20 = 2 THEN '2027-06-30' ELSE '' END, 0 FROM n"));
    // Goods ids run from G00001 to G02000. One in twenty is disabled (i % 20 = 0), one in fifty
    // has stock state 2, one in ten can be exchanged, and one in twenty-five has a price state and
    // a date. The category substr takes two characters at offset 1, 3, 5 or 7, which cycles
    // through four names.
    s.exec(rows(Goods) + QStringLiteral(
        "INSERT INTO Goods (G_id, G_Name, G_Shorthand, G_Sort, G_Unit, G_TM, S_Price, Cost_Price, S_Amount, G_State, "
        "Stock_State, Exchange_State, E_Integral, Price_State, Date_Time2) "
        "SELECT printf('G%05d', i), '商品' || i, 'SP' || i, substr('饮料日化食品烟酒', (i % 4) * 2 + 1, 2), '个', "
        "printf('69%011d', i), 10 + i % 90, 5 + i % 40, i % 200, i % 20 <> 0, CASE WHEN i % 50 = 0 THEN 2 ELSE 0 END, "
        "i % 10 = 0, 100, i % 25 = 0, CASE WHEN i % 25 = 0 THEN '2026-12-31' ELSE '' END FROM n"));
    // Bills over two years, the newer days ever busier; every other one the walk-in member's.
    s.exec(rows(Bills) + QStringLiteral(
        "INSERT INTO M_Consume (Consume_id, Date_Time, M_id, Consume_Money, Cash, Reserve, R_Integral, U_Name, C_Name, del_zt, "
        "Debt, C_Gd) SELECT printf('XF%09d', i), datetime('2026-12-17', '-' || (730 * (%1 - i) * (%1 - i) / %1 / %1) || ' days', "
        "'+' || (i % 43200) || ' seconds'), CASE WHEN i % 2 = 0 THEN '88888888' ELSE printf('%07d', i % %2 + 1) END, "
        "20, 8, 12, 20, CASE WHEN i % 7 = 0 THEN 'op1' ELSE 'admin' END, '总店', i % 200 = 0, 0, i % 500 = 0 FROM n")
               .arg(Bills)
               .arg(Members));
    // Three lines a bill, a tenth of the goods selling most; purchases and supplier returns.
    s.exec(QStringLiteral(
        "INSERT INTO StockChange (State, StateBz, Date_Time, G_id, Price, Rebate, Member_Price, Amount_IN, Amount_OUT, "
        "Profit, Consume_id, M_id, U_Name, C_Name, S_G_Unit, Stock_Moved) "
        "SELECT 2, '商品销售', c.Date_Time, printf('G%05d', (abs(random()) % 10 < 8) * (abs(random()) % %1) + abs(random()) % %2 + 1), "
        "2, 1, 2, 0, 1, 1, c.Consume_id, c.M_id, c.U_Name, '总店', '个', -1 "
        "FROM M_Consume c, (SELECT 0 AS k UNION ALL SELECT 1 UNION ALL SELECT 2) g")
               .arg(Goods / 10)
               .arg(Goods - Goods / 10 - 1));
    // Makes Bills / 10 = 4000 rows. Every sixth row (i % 6 = 5) is a return to a supplier: State
    // is the comparison's 1, with two out. The rest are purchases with State 0 and ten in. Goods
    // cycle through every id from G00001.
    s.exec(rows(Bills / 10) + QStringLiteral(
        "INSERT INTO StockChange (State, StateBz, Date_Time, G_id, Price, Amount_IN, Amount_OUT, U_Name, C_Name, Stock_Moved) "
        "SELECT i % 6 = 5, CASE WHEN i % 6 = 5 THEN '商品退货' ELSE '商品进货' END, "
        "datetime('2026-12-17', '-' || (i % 730) || ' days'), printf('G%05d', i % %1 + 1), 1.5, "
        "CASE WHEN i % 6 = 5 THEN 0 ELSE 10 END, CASE WHEN i % 6 = 5 THEN 2 ELSE 0 END, 'admin', '总店', 1 FROM n")
               .arg(Goods));
    // Makes 5000 top-ups, with Money_State alternating between 1 and 2. The member is (i * 7919) %
    // Members + 1, so i = 1 gives 0007920.
    s.exec(rows(Bills / 8) + QStringLiteral(
        "INSERT INTO M_Money (M_id, Money_State, M_Money, Preferential_Money, Money_Bz, Money_DateTime, U_Name, C_Name) "
        "SELECT printf('%07d', (i * 7919) % %1 + 1), 1 + i % 2, 100, 10, '', datetime('2026-12-17', '-' || (i % 730) || ' days'), "
        "'admin', '总店' FROM n")
               .arg(Members));
    // Makes 5000 points rows of 10 each. The member is (i * 31) % Members + 1, so i = 1 gives
    // 0000032.
    s.exec(rows(Bills / 8) + QStringLiteral(
        "INSERT INTO M_Integral (M_id, Date_Time, Integral, U_Name, Integral_bz) SELECT printf('%07d', (i * 31) % %1 + 1), "
        "datetime('2026-12-17', '-' || (i % 730) || ' days'), 10, 'admin', '' FROM n")
               .arg(Members));
    // Makes 1000 transfers of 10. Sender and receiver step by 3 and by 5 through the members, so i
    // = 1 moves from 0000004 to 0000006.
    s.exec(rows(Bills / 40) + QStringLiteral(
        "INSERT INTO M_Transfer (Transfer_No, M_id, Other_M_id, Transfer_Money, Transfer_DateTime, U_Name, C_Name) "
        "SELECT i, printf('%07d', i * 3 % %1 + 1), printf('%07d', i * 5 % %1 + 1), 10, "
        "datetime('2026-12-17', '-' || (i % 730) || ' days'), 'admin', '总店' FROM n")
               .arg(Members));
    // Makes 1000 exchanges of 100 points. The member steps by 11, and the goods id is (i % 200) *
    // 10, so i = 1 gives member 0000012 and G00010.
    s.exec(rows(Bills / 40) + QStringLiteral(
        "INSERT INTO ExchangeGoods (M_id, G_id, Date_Time, Exchange_Amount, Exchange_Integral, U_Name, Stock_Moved) "
        "SELECT printf('%07d', i * 11 % %1 + 1), printf('G%05d', (i % 200) * 10), datetime('2026-12-17', '-' || (i % 730) || ' days'), "
        "1, 100, 'admin', -1 FROM n")
               .arg(Members));
    // Makes 200 child cards, each on a member whose number is a multiple of 100 (0000100 to
    // 0020000), with ids C000001 to C000200.
    s.exec(rows(Members / 100) + QStringLiteral(
        "INSERT INTO Child_Member (M_ID, C_M_ID) SELECT printf('%07d', i * 100), printf('C%06d', i) FROM n"));
    // ANALYZE runs after every insert, so the stored statistics describe the skewed rows the
    // planner is meant to see.
    s.exec(QStringLiteral("ANALYZE"));
}

} // namespace ShapedShop
