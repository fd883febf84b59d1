/*
 * Builds one SQL query per part of the business figures over a period and an optional operator,
 * reads each query's single row into the matching BusinessFigures fields, and turns those fields
 * into texts keyed by the codes that handoverBlocks lays out under captions. read runs the asked
 * parts in order and reports which succeeded; a failed part keeps whatever its fields held.
 */
#include "cashier/logic/ShiftFigures.h"

#include "core/logic/session/Gateway.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/text/TextFormat.h"

#include <cmath>

using Part = BusinessFigures::Part;

// Both bounds are written as date-time text for the SQL comparisons.
QString BusinessPeriod::fromText() const { return TextFormat::dateTimeText(from); }
QString BusinessPeriod::toText() const { return TextFormat::dateTimeText(to); }

// The seven period parts; Stock, whose query ignores the period and the operator, is not among
// them.
const QList<Part> &BusinessFigures::parts()
{
    static const QList<Part> all = {Part::Sales,           Part::Returns,         Part::CountCard,      Part::StoredValueTopUps,
                                    Part::CountCardTopUps, Part::Purchases,       Part::SupplierReturns};
    return all;
}

QString BusinessFigures::query(Part part, const BusinessPeriod &period, const QString &operatorName)
{
    // The period's bounds come from date pickers, the operator is quoted: no outside text
    // reaches the SQL unquoted.
    const auto where = [&](const char *column) {
        // Both bounds are inclusive: for Date_Time this gives Date_Time>='from' and
        // Date_Time<='to', with and U_Name='name' added only when an operator is given.
        QString w = QStringLiteral("%1>=%2 and %1<=%3")
                        .arg(QLatin1String(column), QuotedStr(period.fromText()), QuotedStr(period.toText()));
        if (!operatorName.isEmpty())
            w += QStringLiteral(" and U_Name=") + QuotedStr(operatorName);
        return w;
    };
    switch (part) {
    case Part::Sales:
        // A bill still hung is no sale yet (its successor counts when settled); its amount
        // is the hung amount.
        return QStringLiteral("select count(case when C_Gd=0 then Consume_id end),sum(Reserve),sum(Cash),sum(Credit_Card),sum(Integral),sum(Debt),"
                              "sum(EraseMoney),sum(FK_Djq),sum(FK_Zfb),sum(FK_Wx),sum(FK_Qt) from M_Consume where ")
               + where("Date_Time") + QStringLiteral(" and Consume_Money>=0 and Consume_Degree=0 and del_zt=0");
    // Nine columns, without Debt and EraseMoney; Reserve, Cash, Credit_Card and Integral are
    // summed as absolute values, the FK_ columns as stored.
    case Part::Returns:
        return QStringLiteral("select count(Consume_id),sum(abs(Reserve)),sum(abs(Cash)),sum(abs(Credit_Card)),"
                              "sum(abs(Integral)),sum(FK_Djq),sum(FK_Zfb),sum(FK_Wx),sum(FK_Qt) from M_Consume where ")
               + where("Date_Time") + QStringLiteral(" and Consume_Money<0 and Consume_Degree=0 and del_zt=0");
    // Any bill with a nonzero Consume_Degree is a count-card bill; summing the degrees gives the
    // uses.
    case Part::CountCard:
        return QStringLiteral("select count(Consume_id),sum(Consume_Degree) from M_Consume where ") + where("Date_Time")
               + QStringLiteral(" and Consume_Degree<>0 and del_zt=0");
    case Part::StoredValueTopUps:
    case Part::CountCardTopUps:
        // The two top-up parts share one query and differ only in Money_State: 1 for stored value,
        // 2 for count cards.
        return QStringLiteral("select sum(M_Money),sum(Preferential_Money) from M_Money where ") + where("Money_DateTime")
               + QStringLiteral(" and Money_State=%1").arg(part == Part::StoredValueTopUps ? 1 : 2);
    case Part::Purchases:
        // Purchases are StockChange rows of State 0 and supplier returns those of State 1, each
        // giving a count, a quantity and a value of Price times quantity.
        return QStringLiteral("select count(id),sum(Amount_IN),sum(Price*Amount_IN) from StockChange where ")
               + where("Date_Time") + QStringLiteral(" and State=0");
    case Part::SupplierReturns:
        return QStringLiteral("select count(id),sum(Amount_OUT),sum(Price*Amount_OUT) from StockChange where ")
               + where("Date_Time") + QStringLiteral(" and State=1");
    case Part::Stock:
        // No where clause: stock counts all goods with G_State=1, whatever the period or operator.
        return QStringLiteral("select sum(S_Amount),sum(S_Amount*Cost_Price),sum(S_Price*S_Amount) from Goods where G_State=1");
    }
    // Reached only for a value outside the enumeration.
    return QString();
}

void BusinessFigures::take(Part part, TClientDataSet &row)
{
    // An inactive or empty result makes every field read as zero, as does a NULL column, which a
    // sum over no matching rows gives.
    const bool any = row.Active() && !row.IsEmpty();
    if (any)
        row.First();
    const auto money = [&](int i) { return any && !row.Fields(i).IsNull() ? row.Fields(i).AsCurrency() : Currency(); };
    const auto number = [&](int i) { return any && !row.Fields(i).IsNull() ? row.Fields(i).AsFloat() : 0.0; };
    // Counts and points round to the nearest integer, so a float sum of 2.9999 counts 3.
    const auto whole = [&](int i) { return int64_t(std::llround(number(i))); };
    switch (part) {
    case Part::Sales:
        // The initializer takes the query's columns out of order, 7 to 10 before 5 and 6; changing
        // the select list means changing these indexes with it.
        sales = {whole(0), money(1), money(2), money(3), whole(4), money(7), money(8), money(9), money(10), money(5), money(6)};
        return;
    case Part::Returns:
        // Returns have no debt or erase columns, so the last two fields are left empty.
        returns = {whole(0), money(1), money(2), money(3), whole(4), money(5), money(6), money(7), money(8), {}, {}};
        return;
    case Part::CountCard:
        countCardBills = whole(0);
        countCardUses = whole(1);
        return;
    case Part::StoredValueTopUps:
        // Each top-up pair holds first the summed money, then the summed Preferential_Money.
        storedValue = {money(0), money(1)};
        return;
    case Part::CountCardTopUps:
        countCard = {money(0), money(1)};
        return;
    case Part::Purchases:
        // Quantities stay fractional; only the bill count is rounded.
        purchases = {whole(0), number(1), money(2)};
        return;
    case Part::SupplierReturns:
        supplierReturns = {whole(0), number(1), money(2)};
        return;
    case Part::Stock:
        // Here the stock quantity sum is rounded to a whole number.
        stock = {whole(0), money(1), money(2)};
        return;
    }
}

QList<Part> BusinessFigures::read(const BusinessPeriod &period, const QString &operatorName, const QList<Part> &which)
{
    QList<Part> done;
    for (Part part : which) {
        // A fresh dataset per part, so one part's result never leaks into the next.
        TClientDataSet row;
        // A failed query skips the part without touching its fields and leaves it out of the
        // returned list.
        if (!Select_SQL(query(part, period, operatorName), row))
            continue;
        take(part, row);
        done << part;
    }
    return done;
}

// --- texts ---

namespace BusinessTexts {

namespace {

// of ties a line to the part that fills it; total sets the third field true and gives every such
// line Part::Sales.
Line of(const char *key, const char *caption, Part part) { return {QLatin1String(key), QString::fromUtf8(caption), false, part}; }
Line total(const char *key, const char *caption) { return {QLatin1String(key), QString::fromUtf8(caption), true, Part::Sales}; }

// Money with two decimals and 元, e.g. 12.5 gives 12.50元.
QString yuan(Currency v) { return TextFormat::formatCurrency(QStringLiteral("0.00"), v) + QStringLiteral("元"); }
QString bills(int64_t n) { return QString::number(n) + QStringLiteral("单"); }
QString points(int64_t n) { return QString::number(n) + QStringLiteral("分"); }
QString uses(int64_t n) { return QString::number(n) + QStringLiteral("次"); }
QString quantity(double v) { return TextFormat::formatFloat(QStringLiteral("0"), v); }

} // namespace

// Four captioned blocks in display order; every key in these blocks has a text in the map texts
// builds, which also holds the three stock keys KCZS, CBZJ and XSZJ that no block lists.
const QList<Block> &handoverBlocks()
{
    static const QList<Block> blocks = {
        {QStringLiteral("会员消费情况  "),
         {
             of("XFDS", "消费单数：", Part::Sales),      of("CZKXF", "储值卡消费：", Part::Sales),
             of("XJXF", "现金消费：", Part::Sales),      of("XYKXF", "信用卡消费：", Part::Sales),
             of("JFXF", "积分消费：", Part::Sales),      of("DJQXF", "代金券消费：", Part::Sales),
             of("WXXF", "微信消费：", Part::Sales),      of("ZFBXF", "支付宝消费：", Part::Sales),
             of("QTXF", "其它消费：", Part::Sales),      of("HYTHDS", "退货单数：", Part::Returns),
             of("CZKTH", "储值卡退货：", Part::Returns), of("XJTH", "现金退货：", Part::Returns),
             of("XYKTH", "信用卡退货：", Part::Returns), of("JFTH", "积分退货：", Part::Returns),
             of("DJQTH", "代金券退货：", Part::Returns), of("WXTH", "微信退货：", Part::Returns),
             of("ZFBTH", "支付宝退货：", Part::Returns), of("QTTH", "其它退货：", Part::Returns),
             of("JCDS", "计次单数：", Part::CountCard),  of("JCKXF", "计次卡消费：", Part::CountCard),
             of("GDJE", "挂单金额：", Part::Sales),      of("MLJE", "抹零金额：", Part::Sales),
         }},
        {QStringLiteral("会员交费情况  "),
         {
             of("CZJF", "储值交费：", Part::StoredValueTopUps),
             of("JCJF", "计次交费：", Part::CountCardTopUps),
             total("YHJE", "优惠金额："),
             total("JFJEHJ", "交费合计："),
         }},
        {QStringLiteral("进退货情况  "),
         {
             of("JHDS", "进货单数：", Part::Purchases),
             of("JHSL", "进货数量：", Part::Purchases),
             of("JHZE", "进货总额：", Part::Purchases),
             of("THDS", "退货单数：", Part::SupplierReturns),
             of("THSL", "退货数量：", Part::SupplierReturns),
             of("THZE", "退货总额：", Part::SupplierReturns),
             total("JTHJEHJ", "金额合计："),
         }},
        {QStringLiteral("综合消费统计  "),
         {
             total("XJXFHJ", "现金合计："),
             total("CZKHJ", "储值卡合计："),
             total("XYKHJ", "信用卡合计："),
             total("DJQHJ", "代金券合计："),
             total("WXHJ", "微信合计："),
             total("ZFBHJ", "支付宝合计："),
             total("QTHJ", "其它合计："),
             total("YYHJ", "营业合计："),
         }},
    };
    return blocks;
}

// Every figure becomes text: counts with 单, points with 分, uses with 次, money through yuan,
// quantities through the 0 pattern; the stock quantity is written as a plain number.
QMap<QString, QString> texts(const BusinessFigures &f)
{
    const BusinessFigures::Bills &s = f.sales;
    const BusinessFigures::Bills &r = f.returns;
    return {
        {QStringLiteral("XFDS"), bills(s.count)},
        {QStringLiteral("CZKXF"), yuan(s.reserve)},
        {QStringLiteral("XJXF"), yuan(s.cash)},
        {QStringLiteral("XYKXF"), yuan(s.credit)},
        {QStringLiteral("JFXF"), points(s.points)},
        {QStringLiteral("DJQXF"), yuan(s.djq)},
        {QStringLiteral("WXXF"), yuan(s.wx)},
        {QStringLiteral("ZFBXF"), yuan(s.zfb)},
        {QStringLiteral("QTXF"), yuan(s.qt)},
        {QStringLiteral("GDJE"), yuan(s.debt)},
        {QStringLiteral("MLJE"), yuan(s.erase)},
        {QStringLiteral("HYTHDS"), bills(r.count)},
        {QStringLiteral("CZKTH"), yuan(r.reserve)},
        {QStringLiteral("XJTH"), yuan(r.cash)},
        {QStringLiteral("XYKTH"), yuan(r.credit)},
        {QStringLiteral("JFTH"), points(r.points)},
        {QStringLiteral("DJQTH"), yuan(r.djq)},
        {QStringLiteral("WXTH"), yuan(r.wx)},
        {QStringLiteral("ZFBTH"), yuan(r.zfb)},
        {QStringLiteral("QTTH"), yuan(r.qt)},
        {QStringLiteral("JCDS"), bills(f.countCardBills)},
        {QStringLiteral("JCKXF"), uses(f.countCardUses)},
        {QStringLiteral("CZJF"), yuan(f.storedValue.money)},
        {QStringLiteral("JCJF"), yuan(f.countCard.money)},
        {QStringLiteral("YHJE"), yuan(f.bonusTotal())},
        {QStringLiteral("JFJEHJ"), yuan(f.topUpTotal())},
        {QStringLiteral("JHDS"), bills(f.purchases.count)},
        {QStringLiteral("JHSL"), quantity(f.purchases.amount)},
        {QStringLiteral("JHZE"), yuan(f.purchases.total)},
        {QStringLiteral("THDS"), bills(f.supplierReturns.count)},
        {QStringLiteral("THSL"), quantity(f.supplierReturns.amount)},
        {QStringLiteral("THZE"), yuan(f.supplierReturns.total)},
        {QStringLiteral("JTHJEHJ"), yuan(f.stockTotal())},
        {QStringLiteral("XJXFHJ"), yuan(f.cashTotal())},
        {QStringLiteral("CZKHJ"), yuan(f.reserveTotal())},
        {QStringLiteral("XYKHJ"), yuan(f.creditTotal())},
        {QStringLiteral("DJQHJ"), yuan(f.djqTotal())},
        {QStringLiteral("WXHJ"), yuan(f.wxTotal())},
        {QStringLiteral("ZFBHJ"), yuan(f.zfbTotal())},
        {QStringLiteral("QTHJ"), yuan(f.qtTotal())},
        {QStringLiteral("YYHJ"), yuan(f.businessTotal())},
        {QStringLiteral("KCZS"), QString::number(f.stock.amount)},
        {QStringLiteral("CBZJ"), yuan(f.stock.cost)},
        {QStringLiteral("XSZJ"), yuan(f.stock.sale)},
    };
}

} // namespace BusinessTexts
