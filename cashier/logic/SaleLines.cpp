/*
 * Keeps a bill's lines in two in-memory data sets, one for ordinary lines and one for timed lines,
 * together with the pricing and checking rules around them. Goods rows are read into GoodsRow and
 * priced for a member level by PriceOf, using the grade row that ReadGradePrice returns. They then
 * become SaleLine values that Append writes and At reads back. total, Sum and quantityOf scan the
 * data sets. The line editor shows a line with LineEditStart, validates input with CheckLineEdit
 * and rebuilds the line from it with ModifiedLine.
 */
#include "cashier/logic/SaleLines.h"

#include "core/logic/session/U_Public.h"
#include "core/logic/util/AmountBounds.h"
#include "platform/text/TextFormat.h"

#include <algorithm>
#include <stdexcept>

namespace {

// This ISO form orders as text the same way it orders as dates, which the special-offer range test
// in PriceOf depends on.
const QString DateFormat = QStringLiteral("yyyy-MM-dd");

// Widths of the line fields in bytes. The goods name is as wide as the goods file allows,
// so that every goods on file can be sold; the server does not keep the name of a line.
constexpr int GoodsIdWidth = 50;
constexpr int GoodsNameWidth = 200;
constexpr int UnitWidth = 20;
constexpr int TimeWidth = 20;

// The timed list has the same fields plus start and end times. The SaleLines constructor defines
// both lists before any use.
void defineLineFields(TClientDataSet &ds, bool timed)
{
    ds.AddFieldDef(QStringLiteral("G_id"), FieldType::String, GoodsIdWidth);
    ds.AddFieldDef(QStringLiteral("g_name"), FieldType::String, GoodsNameWidth);
    ds.AddFieldDef(QStringLiteral("G_Unit"), FieldType::String, UnitWidth);
    for (const char *name : {"Price", "Amount", "Rebate", "Member_Price", "zje", "tsje", "tsjf", "Profit"})
        ds.AddFieldDef(QString::fromLatin1(name), FieldType::Float);
    if (timed) {
        ds.AddFieldDef(QStringLiteral("kssj"), FieldType::String, TimeWidth);
        ds.AddFieldDef(QStringLiteral("jssj"), FieldType::String, TimeWidth);
    }
    ds.CreateDataSet();
}

// Rates go through Currency, so a price times a rate is computed in fixed point.
Currency rateAmount(double rate) { return Currency::fromDouble(rate); }

} // namespace

GoodsRow GoodsAt(TClientDataSet &goods)
{
    GoodsRow g;
    // Each reader leaves its field at the default when the column is missing (Index below 0) or,
    // except for text, null, so a row from any goods query can be read.
    auto field = [&](const char *name) { return goods.FindField(QLatin1String(name)); };
    auto text = [&](const char *name, QString &out) {
        const TField f = field(name);
        if (f.Index() >= 0)
            out = f.AsString();
    };
    auto money = [&](const char *name, Currency &out) {
        const TField f = field(name);
        if (f.Index() >= 0 && !f.IsNull())
            out = f.AsCurrency();
    };
    auto number = [&](const char *name, double &out) {
        const TField f = field(name);
        if (f.Index() >= 0 && !f.IsNull())
            out = f.AsFloat();
    };
    auto integer = [&](const char *name, int &out) {
        const TField f = field(name);
        if (f.Index() >= 0 && !f.IsNull())
            out = f.AsInteger();
    };
    auto flag = [&](const char *name, bool &out) {
        const TField f = field(name);
        if (f.Index() >= 0 && !f.IsNull())
            out = f.AsBoolean();
    };
    text("G_id", g.G_id);
    text("G_Name", g.G_Name);
    text("G_Unit", g.G_Unit);
    integer("Stock_State", g.Stock_State);
    money("S_Price", g.S_Price);
    money("S_Rebate", g.S_Rebate);
    number("S_Amount", g.S_Amount);
    flag("Price_State", g.Price_State);
    money("Special_offer", g.Special_offer);
    text("Date_Time1", g.Date_Time1);
    text("Date_Time2", g.Date_Time2);
    flag("Special_Goods", g.Special_Goods);
    integer("G_Integral", g.G_Integral);
    money("Cost_Price", g.Cost_Price);
    integer("Jssp_Zt", g.Jssp_Zt);
    number("Jssp_Je", g.Jssp_Je);
    return g;
}

QString GoodsSearchQuery(const QString &text)
{
    // Only goods with G_State=1 are searched, and blank text lists them all.
    QString sql = QStringLiteral("select * from Goods where G_State=1");
    if (!text.trimmed().isEmpty()) {
        // The text is wrapped in % and quoted by QuotedStr, for a substring match on G_id, G_Name,
        // G_Shorthand or G_TM.
        const QString like = QuotedStr(u'%' + text + u'%');
        sql += QStringLiteral(" and (G_id like %1 or G_Name like %1 or G_Shorthand like %1 or G_TM like %1)").arg(like);
    }
    return sql;
}

QString GradeRebateQuery(const QString &G_id, const QString &levelName)
{
    return QStringLiteral("select DJ_Rebate,DJ_Price,DJ_ZT from Grade_Rebate where G_ID=%1 and C_R_Name=%2")
        .arg(QuotedStr(G_id), QuotedStr(levelName));
}

QString GoodsStockQuery(const QString &G_id)
{
    return QStringLiteral("select S_Amount,Stock_State from Goods where G_id=%1").arg(QuotedStr(G_id));
}

QString LevelPointsRateQuery(const QString &levelName)
{
    return QStringLiteral("select jfje from Rebate_Card where C_R_Name=%1").arg(QuotedStr(levelName));
}

GradePrice ReadGradePrice(const QString &G_id, const QString &levelName)
{
    TClientDataSet cds;
    // A failed query throws. A missing grade row is not an error and returns found as false.
    if (!Select_SQL(GradeRebateQuery(G_id, levelName), cds))
        throw PlatformError(QStringLiteral("读取商品会员价失败"));
    GradePrice p;
    if (cds.IsEmpty())
        return p;
    cds.First();
    p.found = true;
    // Columns are read by position, in the order the query selects them.
    p.DJ_Rebate = cds.Fields(0).AsFloat();
    p.DJ_Price = cds.Fields(1).AsCurrency();
    p.DJ_ZT = cds.Fields(2).AsInteger();
    return p;
}

LinePrice PriceOf(const GoodsRow &goods, const GradePrice &grade, double dzl, const QDate &today)
{
    LinePrice p;
    // DJ_ZT 2 ignores the grade row. Any other nonzero value takes the grade's fixed price at rate
    // 1, and 0 applies the grade rate to the sale price.
    if (grade.found && grade.DJ_ZT != 2) {
        if (grade.DJ_ZT != 0) {
            p.rate = 1;
            p.memberPrice = grade.DJ_Price;
        } else {
            p.rate = grade.DJ_Rebate;
            p.memberPrice = goods.S_Price * rateAmount(p.rate);
        }
    } else {
        const double own = goods.S_Rebate.toDouble();
        // Takes the lower of the goods' own rebate and the member's rate; e.g. 0.9 and 0.85 give
        // 0.85.
        p.rate = own < dzl ? own : dzl;
        p.memberPrice = goods.S_Price * rateAmount(p.rate);
    }
    p.salePrice = goods.S_Price;
    const QString day = today.toString(DateFormat);
    // A special offer in its date range overrides every member price. The range is inclusive at
    // both ends.
    if (goods.Price_State && goods.Date_Time1 <= day && day <= goods.Date_Time2) {
        p.salePrice = goods.Special_offer;
        p.memberPrice = goods.Special_offer;
        p.rate = 1;
    }
    return p;
}

SaleLine OrdinaryLine(const GoodsRow &goods, const LinePrice &price, double quantity)
{
    SaleLine l;
    l.G_id = goods.G_id;
    l.g_name = goods.G_Name;
    l.G_Unit = goods.G_Unit;
    l.Price = price.salePrice.toDouble();
    l.Amount = quantity;
    l.Rebate = price.rate;
    l.Member_Price = price.memberPrice.toDouble();
    // Example: quantity 2 at member price 8.5 gives 17.
    l.zje = (Currency::fromDouble(quantity) * price.memberPrice).toDouble();
    l.tsjf = goods.G_Integral * quantity;
    // For special goods tsje holds the whole line amount, otherwise 0. tsjf is the goods' points
    // per unit times the quantity.
    l.tsje = goods.Special_Goods ? l.zje : 0;
    l.Profit = goods.Cost_Price.toDouble();
    return l;
}

SaleLine TimedLine(const GoodsRow &goods, const LinePrice &price, const QDateTime &now)
{
    SaleLine l;
    l.G_id = goods.G_id;
    l.g_name = goods.G_Name;
    // Jssp_Zt 3 bills by the minute; any other value bills by the hour.
    l.G_Unit = goods.Jssp_Zt == 3 ? SaleText::Minutes : SaleText::Hours;
    l.Price = goods.Jssp_Je;
    // A timed line starts with no quantity, amount or points. Only the start time is recorded, and
    // jssj is left empty.
    l.Amount = 0;
    l.Rebate = price.rate;
    l.Member_Price = (rateAmount(price.rate) * Currency::fromDouble(goods.Jssp_Je)).toDouble();
    l.zje = 0;
    l.tsjf = 0;
    l.tsje = 0;
    l.Profit = goods.Cost_Price.toDouble();
    l.kssj = now.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
    return l;
}

bool StockRefused(bool minusStock, bool returnMode, int stockState, double stock, double quantity, double inBasket)
{
    // Only goods of the Stocked kind are limited, and only in a sale that does not allow negative
    // stock.
    if (minusStock || returnMode || stockState != StockKind::Stocked)
        return false;
    // Compared as amounts: 0.1 + 0.2 of a goods is not more than 0.3 in stock.
    return Currency::fromDouble(quantity + inBasket) > Currency::fromDouble(stock);
}

SaleLines::SaleLines()
{
    defineLineFields(m_xfxx, false);
    defineLineFields(m_jssp, true);
}

void SaleLines::Append(TClientDataSet &ds, const SaleLine &line)
{
    // If any field write throws, Cancel drops the half-made record before the exception continues.
    ds.Append();
    try {
        ds.FieldByName(QStringLiteral("G_id")).SetAsString(line.G_id);
        ds.FieldByName(QStringLiteral("g_name")).SetAsString(line.g_name);
        ds.FieldByName(QStringLiteral("G_Unit")).SetAsString(line.G_Unit);
        ds.FieldByName(QStringLiteral("Price")).SetAsFloat(line.Price);
        ds.FieldByName(QStringLiteral("Amount")).SetAsFloat(line.Amount);
        ds.FieldByName(QStringLiteral("Rebate")).SetAsFloat(line.Rebate);
        ds.FieldByName(QStringLiteral("Member_Price")).SetAsFloat(line.Member_Price);
        ds.FieldByName(QStringLiteral("zje")).SetAsFloat(line.zje);
        ds.FieldByName(QStringLiteral("tsje")).SetAsFloat(line.tsje);
        ds.FieldByName(QStringLiteral("tsjf")).SetAsFloat(line.tsjf);
        ds.FieldByName(QStringLiteral("Profit")).SetAsFloat(line.Profit);
        // Only the timed list has kssj, so this field test tells the two lists apart.
        if (ds.FieldIndex(QStringLiteral("kssj")) >= 0) {
            ds.FieldByName(QStringLiteral("kssj")).SetAsString(line.kssj);
            ds.FieldByName(QStringLiteral("jssj")).SetAsString(line.jssj);
        }
        ds.Post();
    } catch (...) {
        ds.Cancel();
        throw;
    }
}

SaleLine SaleLines::At(TClientDataSet &ds)
{
    SaleLine l;
    l.G_id = ds.FieldByName(QStringLiteral("G_id")).AsString();
    l.g_name = ds.FieldByName(QStringLiteral("g_name")).AsString();
    l.G_Unit = ds.FieldByName(QStringLiteral("G_Unit")).AsString();
    l.Price = ds.FieldByName(QStringLiteral("Price")).AsFloat();
    l.Amount = ds.FieldByName(QStringLiteral("Amount")).AsFloat();
    l.Rebate = ds.FieldByName(QStringLiteral("Rebate")).AsFloat();
    l.Member_Price = ds.FieldByName(QStringLiteral("Member_Price")).AsFloat();
    l.zje = ds.FieldByName(QStringLiteral("zje")).AsFloat();
    l.tsje = ds.FieldByName(QStringLiteral("tsje")).AsFloat();
    l.tsjf = ds.FieldByName(QStringLiteral("tsjf")).AsFloat();
    l.Profit = ds.FieldByName(QStringLiteral("Profit")).AsFloat();
    if (ds.FieldIndex(QStringLiteral("kssj")) >= 0) {
        l.kssj = ds.FieldByName(QStringLiteral("kssj")).AsString();
        l.jssj = ds.FieldByName(QStringLiteral("jssj")).AsString();
    }
    return l;
}

double SaleLines::Sum(const TClientDataSet &ds, const QString &field)
{
    // A missing field sums to 0.
    const int col = ds.FieldIndex(field);
    double sum = 0;
    for (int row = 0; col >= 0 && row < ds.RecordCount(); ++row)
        sum += ds.NumberAt(row, col);
    return sum;
}

double SaleLines::quantityOf(const QString &G_id, int exceptRecNo) const
{
    const int id = m_xfxx.FieldIndex(QStringLiteral("G_id"));
    const int amount = m_xfxx.FieldIndex(QStringLiteral("Amount"));
    double sum = 0;
    for (int row = 0; row < m_xfxx.RecordCount(); ++row) {
        // exceptRecNo is 1-based like RecNo, and ids match regardless of case.
        if (row + 1 != exceptRecNo && m_xfxx.TextAt(row, id).compare(G_id, Qt::CaseInsensitive) == 0)
            sum += m_xfxx.NumberAt(row, amount);
    }
    return sum;
}

Currency SaleLines::total(int precision) const
{
    // Precision is held to 0..8 decimals.
    precision = std::clamp(precision, 0, 8);
    const double sum = Sum(m_xfxx, QStringLiteral("zje")) + Sum(m_jssp, QStringLiteral("zje"));
    const QString pattern = precision > 0 ? QStringLiteral("0.") + QString(precision, u'0') : QStringLiteral("0");
    Currency c;
    // Rounding works by formatting to text and parsing back as Currency; e.g. a sum of 10.004 at
    // precision 2 becomes 10.00.
    Currency::fromString(TextFormat::formatFloat(pattern, sum), &c);
    return c;
}

namespace {

double rounded(double v, int decimals)
{
    // If the formatted text fails to parse, the unrounded value comes back.
    return TextFormat::strToFloatDef(TextFormat::formatFloat(QStringLiteral("0.") + QString(decimals, u'0'), v), v);
}

// Two figures count as equal when they are equal as Currency.
bool sameFigure(double a, double b) { return Currency::fromDouble(a) == Currency::fromDouble(b); }

} // namespace

LineEditFigures LineEditStart(const SaleLine &line)
{
    using F = LineEditFigures;
    F f;
    // When rate times price gives the member price, the editor shows that price and rate.
    // Otherwise it shows the member price at rate 1, such as a grade's fixed price.
    const bool rateMakesPrice = sameFigure(line.Rebate * line.Price, line.Member_Price);
    f.price = rounded(rateMakesPrice ? line.Price : line.Member_Price, F::PriceDecimals);
    f.rate = rounded(rateMakesPrice ? line.Rebate : 1, F::RateDecimals);
    f.quantity = rounded(line.Amount, F::QuantityDecimals);
    return f;
}

LineEditCheck CheckLineEdit(double price, double rate, double quantity, const AmountLimits &limits)
{
    using F = LineEditCheck::Field;
    if (rate < 0 || rate > 1)
        return {SaleText::BadRate, F::Rate};
    if (price < 0)
        return {SaleText::NegativePrice, F::Price};
    if (const QString over = AmountBounds::price(price, limits.price); !over.isEmpty())
        return {over, F::Price};
    if (quantity < 0)
        return {SaleText::NegativeQuantity, F::Quantity};
    if (SaleText::NoQuantityIn(quantity))
        return {SaleText::NoQuantity, F::Quantity};
    if (const QString over = AmountBounds::quantity(quantity, limits.quantity); !over.isEmpty())
        return {over, F::Quantity};
    return {};
}

double LineAmount(double quantity, double memberPrice)
{
    try {
        return (Currency::fromDouble(quantity) * Currency::fromDouble(memberPrice)).toDouble();
    } catch (const std::overflow_error &) {
        return quantity * memberPrice;   // beyond any bill; the amount limits refuse it
    }
}

SaleLine ModifiedLine(SaleLine line, double price, double rate, double quantity)
{
    const LineEditFigures start = LineEditStart(line);
    // The goods' own points and a special goods' money follow the new quantity and amount, as
    // the server counts them from the goods.
    const double pointsEach = line.Amount != 0 ? line.tsjf / line.Amount : 0;
    const bool special = line.tsje != 0;
    line.Amount = quantity;
    // Price and rate are replaced only if the cashier changed either from the figures shown. Left
    // untouched, the stored member price stays even when it is not rate times price.
    if (!sameFigure(price, start.price) || !sameFigure(rate, start.rate)) {
        line.Price = price;
        line.Rebate = rate;
        line.Member_Price = rate * price;
    }
    line.zje = LineAmount(quantity, line.Member_Price);
    line.tsjf = pointsEach * quantity;
    line.tsje = special ? line.zje : 0;
    return line;
}
