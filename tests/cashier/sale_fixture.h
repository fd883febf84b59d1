/*
 * Builds on the admin session to give each cashier test a server holding a few goods, a level
 * price, a member card and stored-value card, and member 2001. SetUp writes these rows through
 * changeFile, then sets the sale parameters on both the till's shared state and the server's
 * settings tables. TearDown puts the till's state back under StateLock before the session closes,
 * so the next test starts from defaults. member() and goodsRow() give a sale the opening and goods
 * rows the way the cashier frame and the goods search hand them over.
 */
#pragma once
// The cashier's fixture: a real server with a few goods, a level price and members, the
// till signed on as "admin", the system parameters of a sale set, the message boxes recorded.

#include "../support/admin_session.h"

#include "cashier/logic/SaleBill.h"
#include "cashier/logic/SaleOpening.h"
#include "core/logic/session/SettingsRow.h"

#include <QWriteLocker>

// Lets gtest show a QString as quoted text in failure messages instead of raw bytes.
static void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

// If the text does not parse, the test fails without stopping and the default Currency is
// returned, so the caller carries on.
inline Currency Money(const char *text)
{
    Currency c;
    EXPECT_TRUE(Currency::fromString(QString::fromLatin1(text), &c)) << text;
    return c;
}

class SaleServer : public AdminSession
{
protected:
    void SetUp() override
    {
        AdminSession::SetUp();
        if (HasFatalFailure())
            return;
        // Member 2001's stored level price for 1002 is 7.5, and its level has a discount of 0.9
        // and a points rate of 10, which member() mirrors.
        for (const char *sql : {
                 "insert into Goods (G_id,G_Name,G_Unit,Stock_State,S_Price,S_Rebate,S_Amount,Cost_Price) values ('1001','可乐','瓶',0,3.5,1,2,2)",
                 "insert into Goods (G_id,G_Name,G_Unit,Stock_State,S_Price,S_Rebate,S_Amount,Cost_Price) values ('1002','薯片','袋',0,10,0.8,100,6)",
                 "insert into Goods (G_id,G_Name,G_Unit,Stock_State,S_Price,S_Rebate,S_Amount,Special_Goods,G_Integral) values ('1003','可乐大瓶','瓶',1,30,1,0,-1,5)",
                 "insert into Goods (G_id,G_Name,G_Unit,Stock_State,S_Price,Jssp_Zt,Jssp_Je) values ('3001','台球','小时',2,20,0,20)",
                 "insert into Goods (G_id,G_Name,G_State) values ('9001','停用可乐',0)",
                 "insert into Grade_Rebate (C_R_Name,G_ID,DJ_Rebate,DJ_Price,DJ_ZT) values ('金卡','1002',1,7.5,1)",
                 "insert into Rebate_Card (id,C_R_Name,C_Rebate,jfje) values ('01','金卡',0.9,10)",
                 "insert into Bank_Card (id,C_B_Name,C_Class,C_Percent) values ('01','储值卡',1,1)",
                 "insert into Member (M_id,M_Name,C_R_Name,C_B_Name,M_Money,M_Integral,M_Consume,M_Tel) values ('2001','李四','金卡','储值卡',100,380,35,'13800000000')",
             })
            changeFile(QString::fromUtf8(sql));
        // Uses the defaults: formula 1 and two decimals.
        settings(false, true);
        messages.clear();
    }
    // Resets every till-state value that settings() and the cases change, under the same lock that
    // guards the writes.
    void TearDown() override
    {
        {
            QWriteLocker lock(&StateLock());
            MinusStock = false;
            Int_Consume = false;
            ModMoney = false;
            Integral = 0;
            Decimal_Digits = 0;
            M_Integral = 0;
            Diploid = false;
            hyxf_SMS = false;
            hyxf_nr.clear();
        }
        AdminSession::TearDown();
    }
    // The system parameters of a sale, on the till and on the server alike (a till loads
    // them from the server when it starts): the points rate is the level's.
    static void settings(bool minusStock, bool intConsume, int formula = 1, int decimals = 2)
    {
        {
            QWriteLocker lock(&StateLock());
            MinusStock = minusStock;
            Int_Consume = intConsume;
            ModMoney = false;
            Decimal_Digits = decimals;
            M_Integral = formula;
            Diploid = false;
            Integral = 10;
        }
        ASSERT_TRUE(SaveSettings(SettingsTable::SysSetup, SettingsRow()
                                                              .flag("MinusStock", minusStock)
                                                              .flag("Int_Consume", intConsume)
                                                              .flag("ModMoney", false)
                                                              .whole("Decimal_Digits", decimals)
                                                              .whole("Integral", 10)));
        ASSERT_TRUE(SaveSettings(SettingsTable::Points, SettingsRow()
                                                            .whole("Formula", formula)
                                                            .flag("Diploid", false)
                                                            .whole("Integral_Mod", 2)
                                                            .flag("Djq_jf", false)));
    }
    // The member 2001 as the frame would hand it over.
    static SaleOpening member(SaleOpening::Mode mode = SaleOpening::Mode::Sale)
    {
        SaleOpening o;
        o.mode = mode;
        o.cardNo = QStringLiteral("2001");
        o.name = QStringLiteral("李四");
        o.pointsText = QStringLiteral("380分");
        o.rateText = QStringLiteral("0.90折");
        o.balanceText = QStringLiteral("100.00元");
        o.consumeText = QStringLiteral("35.00元");
        o.lxdh = QStringLiteral("13800000000");
        o.levelName = QStringLiteral("金卡");
        o.storedValueName = QStringLiteral("储值卡");
        o.dzl = 0.9;
        o.knje = Money("100");
        o.hyjf = 380;
        o.pointsRate = Money("10");
        return o;
    }
    // The goods row of a code as the search finds it.
    GoodsRow goodsRow(const QString &code)
    {
        TClientDataSet cds;
        EXPECT_TRUE(Select_SQL(GoodsSearchQuery(code), cds));
        // Locate moves the cursor onto the code's row, which is the row GoodsAt reads.
        EXPECT_TRUE(cds.Locate(QStringLiteral("G_id"), {code})) << code.toStdString();
        return GoodsAt(cds);
    }
};
