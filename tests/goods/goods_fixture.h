#pragma once
// The goods windows on a real server: the cashier's shop (goods, a level price, the member
// 2001 of level 金卡) with two categories and two units, the till signed on as "admin".

#include "../cashier/sale_fixture.h"

#include "cashier/logic/Checkout.h"

#include "core/logic/login/Popedom.h"
#include "core/logic/session/pCCU.h"
#include "platform/dataset/ClientDataSet.h"

#include <QMutexLocker>

// A checkout paid by bank card: no prompt is answered.
class CardPrompts final : public CheckoutPrompts
{
public:
    bool confirmHang() override { return false; }
    bool cash(Currency, Currency &) override { return false; }
    bool points(Currency) override { return false; }
    bool joint(const UnionRequest &, UnionPay &) override { return false; }
};

class GoodsServer : public SaleServer
{
protected:
    void SetUp() override
    {
        SaleServer::SetUp();
        if (HasFatalFailure())
            return;
        for (const char *sql : {
                 "insert into Goods_Sort (G_Sort) values ('饮料')",
                 "insert into Goods_Sort (G_Sort) values ('零食')",
                 "insert into Goods_Unit (G_Unit) values ('瓶')",
                 "insert into Goods_Unit (G_Unit) values ('袋')",
                 "update Goods set G_Sort='饮料' where G_id in ('1001','1003')",
                 "update Goods set G_Sort='零食' where G_id='1002'",
                 "insert into Rebate_Card (id,C_R_Name,C_Rebate,jfje) values ('02','银卡',0.95,10)",
             })
            changeFile(QString::fromUtf8(sql));
        m_notice = SetPopedomNoticeHook([this] { ++notices; });
        messages.clear();
    }
    void TearDown() override
    {
        SetPopedomNoticeHook(m_notice);
        SaleServer::TearDown();
    }
    // The till's operator with these goods rights (the server's sign-on stays "admin").
    static void goodsRights(const QString &rights)
    {
        QWriteLocker lock(&StateLock());
        Czy = QStringLiteral("cashier");
        Qx[4] = rights;
    }
    // Every column of a row as "a|b|c".
    QString row(const QString &sql)
    {
        TClientDataSet cds;
        if (!Select_SQL(sql, cds) || cds.IsEmpty())
            return QStringLiteral("<none>");
        cds.First();
        QStringList out;
        for (int i = 0; i < cds.FieldCount(); ++i)
            out << cds.Fields(i).AsString();
        return out.join(QLatin1Char('|'));
    }
    QStringList column(const QString &sql)
    {
        TClientDataSet cds;
        EXPECT_TRUE(Select_SQL(sql, cds)) << sql.toStdString();
        QStringList out;
        for (cds.First(); !cds.Eof(); cds.Next())
            out << cds.Fields(0).AsString();
        return out;
    }
    // A typed goods call straight through the proxy, as another till could send it.
    static int direct(const std::function<int(TServerMethods1Client &, QString &)> &call, QString &why)
    {
        QMutexLocker lock(&SessionLock());
        EXPECT_TRUE(Test_Net());
        return call(*_Server, why);
    }
    int notices = 0;

private:
    PopedomNoticeHook m_notice;
};
