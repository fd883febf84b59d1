#include "reports/logic/ConsumeReport.h"

#include "core/logic/session/Gateway.h"
#include "reports/logic/ReportSql.h"

using ReportSql::andContains;
using ReportSql::andEquals;

namespace {

const QString BillColumns = QStringLiteral(
    "select Consume_id,Date_Time,M_Consume.M_id,M_name,Consume_Money,M_Consume.U_Name,R_Integral,R_Money,Cash,"
    "Reserve,FK_Djq,FK_Zfb,FK_Wx,FK_Qt,M_Consume.C_Name,Credit_Card,Debt,Integral,Consume_BZ,Consume_Degree,"
    "EraseMoney,Chain_IC from M_Consume,Member where M_Consume.M_id=Member.M_id and del_zt=0 and ");

const QString OrderNewestFirst = QStringLiteral(" order by Date_Time desc");

} // namespace

QString ConsumeBillsSQL(const QDate &from, const QDate &to, const QString &text)
{
    return BillColumns + ReportSql::inPeriod(QStringLiteral("M_Consume.Date_Time"), from, to)
        + andContains({QStringLiteral("M_Consume.M_id"), QStringLiteral("M_name"), QStringLiteral("M_Shorthand"),
                       QStringLiteral("C_M_ID")},
                      text)
        + OrderNewestFirst;
}

QString AdvancedBillsSQL(const AdvancedBillFilter &f)
{
    static const QString other[] = {QString(), QStringLiteral(" and Consume_Money>=0"), QStringLiteral(" and Consume_Money<0"),
                                    QStringLiteral(" and Debt=0"), QStringLiteral(" and Debt>0")};
    return BillColumns + ReportSql::inPeriod(QStringLiteral("M_Consume.Date_Time"), f.from, f.to)
        + andEquals(QStringLiteral("Member.C_R_Name"), f.rebateCard) + andEquals(QStringLiteral("Member.C_B_Name"), f.bankCard)
        + andEquals(QStringLiteral("Member.C_D_Name"), f.degreeCard) + andEquals(QStringLiteral("M_Consume.U_Name"), f.operatorName)
        + (f.other > 0 && f.other < 5 ? other[f.other] : QString()) + andEquals(QStringLiteral("M_Consume.C_Name"), f.branch)
        + OrderNewestFirst;
}

QString ConsumeBillLinesSQL(const QString &consumeId, bool returnBill)
{
    const QString amount = returnBill ? QStringLiteral("Amount_IN") : QStringLiteral("Amount_OUT");
    return QStringLiteral("select id,StockChange.G_id,G_Name,Price,%1 as sl,Rebate,Consume_id,Price*Rebate as zhj,"
                          "Member_Price*%1 as zje,Member_Price from StockChange,Goods where StockChange.G_id=Goods.G_id "
                          "and State=%2 and Consume_id=%3")
        .arg(amount, returnBill ? QStringLiteral("3") : QStringLiteral("2"), QuotedStr(consumeId));
}

QString GoodsLinesSQL(const GoodsLinesFilter &f)
{
    const QString filters = ReportSql::inPeriod(QStringLiteral("StockChange.Date_Time"), f.from, f.to) + ReportSql::andSoldLine()
        + andContains({QStringLiteral("StockChange.M_id"), QStringLiteral("M_name"), QStringLiteral("M_Shorthand")}, f.member)
        + andContains({QStringLiteral("StockChange.G_id"), QStringLiteral("G_Name"), QStringLiteral("G_Shorthand"),
                       QStringLiteral("G_TM")},
                      f.goods)
        + andEquals(QStringLiteral("StockChange.C_Name"), f.branch);
    const QString from = QStringLiteral(
        " from StockChange,Goods,Member where StockChange.G_id=Goods.G_id and StockChange.M_id=Member.M_id and ");
    const QString common = QStringLiteral("id,StockChange.G_id,G_Name,Price,%1 as sl,Rebate,Date_Time,Chain_IC,G_TM,Consume_id,"
                                          "Price*Rebate as zhj,%2 as zje,StockChange.M_id,M_name,Member_Price,"
                                          "StockChange.C_Name,%3 as zcb,%4 as lr");
    return QStringLiteral("select ")
        + common.arg(QStringLiteral("Amount_OUT"), QStringLiteral("Member_Price*Amount_OUT"), QStringLiteral("Profit*Amount_OUT"),
                     QStringLiteral("Member_Price*Amount_OUT-Profit*Amount_OUT"))
        + from + QStringLiteral("State=2 and ") + filters + QStringLiteral(" union all select ")
        + common.arg(QStringLiteral("-Amount_IN"), QStringLiteral("-Member_Price*Amount_IN"), QStringLiteral("-Profit*Amount_IN"),
                     QStringLiteral("-(Member_Price*Amount_IN-Profit*Amount_IN)"))
        + from + QStringLiteral("State=3 and ") + filters;
}

// A bill still hung was not bought yet: its successor counts once it is settled.
QString RankingSQL(const QDate &from, const QDate &to, const QString &text, const QString &branch)
{
    return QStringLiteral("select M_Consume.M_id,M_name,sum(Consume_Money) as zje,sum(Consume_Degree) as xfcs,count(*) as cs "
                          "from M_Consume,Member where M_Consume.M_id=Member.M_id and del_zt=0 and C_Gd=0 and ")
        + ReportSql::inPeriod(QStringLiteral("M_Consume.Date_Time"), from, to)
        + andContains({QStringLiteral("M_Consume.M_id"), QStringLiteral("M_name"), QStringLiteral("M_Shorthand")}, text)
        + andEquals(QStringLiteral("M_Consume.C_Name"), branch) + QStringLiteral(" group by M_Consume.M_id,M_name");
}
