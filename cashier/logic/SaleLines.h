#pragma once
// The goods lines of a bill: the goods search, the price of a line for the member (level
// prices, the lower of the goods' and the level's rate, special offers), the stock check,
// the two line lists (ordinary and timed goods) with their packet fields, and the total.

#include "cashier/logic/SaleOpening.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/text/AmountLimits.h"
#include "platform/text/Currency.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace SaleText {
inline const QString NoGoods = QStringLiteral("找不到相应的商品信息,请重新输入！");
inline const QString OverStock = QStringLiteral("销售数量大于库存量，不能销售！");
inline const QString BadRate = QStringLiteral("请输入正确的折扣率");
inline const QString NegativePrice = QStringLiteral("单价不能小于0，请重新输入！");
inline const QString NegativeQuantity = QStringLiteral("数量不能小于0，请重新输入！");
// The quantity editors give thousandths; less than half of one sells nothing, and the server
// refuses a bill with such a line.
inline const QString NoQuantity = QStringLiteral("数量不能为0，请重新输入！");
inline bool NoQuantityIn(double quantity) { return quantity < 0.0005; }
// The question before a line goes, naming its goods.
inline QString DeleteQuestion(const QString &goodsName) { return QStringLiteral("是否要删除该商品[%1]?").arg(goodsName); }
inline const QString Hours = QStringLiteral("小时");
inline const QString Minutes = QStringLiteral("分钟");
}

// Kinds of goods (Goods.Stock_State).
namespace StockKind {
constexpr int Stocked = 0;
constexpr int Service = 1;
constexpr int Timed = 2;
}

// The columns of one Goods row that a sale line needs.
struct GoodsRow
{
    QString G_id, G_Name, G_Unit;
    int Stock_State = StockKind::Stocked;
    Currency S_Price;
    Currency S_Rebate = Currency::fromInt(1);
    double S_Amount = 0;
    bool Price_State = false;
    Currency Special_offer;
    QString Date_Time1, Date_Time2;
    bool Special_Goods = false;
    int G_Integral = 0;
    Currency Cost_Price;
    int Jssp_Zt = 0;
    double Jssp_Je = 0;
};
// The current row of a goods query (select * from Goods ...); absent columns keep their defaults.
GoodsRow GoodsAt(TClientDataSet &goods);

// The goods search: usable goods whose code, name, short code or barcode holds the text as
// typed; every usable goods when the text is blank.
QString GoodsSearchQuery(const QString &text);
// The level price row of one goods for one level (unique index on G_ID, C_R_Name).
QString GradeRebateQuery(const QString &G_id, const QString &levelName);
// Stock and kind of one goods, read again by the line editor.
QString GoodsStockQuery(const QString &G_id);
// The points rate of a level (yuan per point), for the opener when points go by level.
QString LevelPointsRateQuery(const QString &levelName);

// A Grade_Rebate row; found false when the goods has none for the level.
struct GradePrice
{
    bool found = false;
    double DJ_Rebate = 1;
    Currency DJ_Price;
    int DJ_ZT = 2;   // 0 rate, 1 price, 2 none
};
// Reads the level price row (the first one counts); throws PlatformError after the
// gateway's message when the query fails.
GradePrice ReadGradePrice(const QString &G_id, const QString &levelName);

struct LinePrice
{
    Currency salePrice;
    double rate = 1;
    Currency memberPrice;
};
// The price of one unit for a member of level rate dzl on `today`: a level price row other
// than "none" wins over the goods' own rate; otherwise the lower of the goods' rate and
// the level's rate; a special offer valid today overrides both at rate 1.
LinePrice PriceOf(const GoodsRow &goods, const GradePrice &grade, double dzl, const QDate &today);

// The line for goods of kind other than timed: quantity at the price.
SaleLine OrdinaryLine(const GoodsRow &goods, const LinePrice &price, double quantity);
// The line for timed goods, started at `now`: quantity 0 until the bill is taken back.
SaleLine TimedLine(const GoodsRow &goods, const LinePrice &price, const QDateTime &now);

// Sale of `quantity` more of goods of which `inBasket` is already on the bill: refused when
// stock may not go below zero, in sale mode, for stocked goods, above the stock.
bool StockRefused(bool minusStock, bool returnMode, int stockState, double stock, double quantity, double inBasket);

// The two line lists of the sale dialog, with the fields the bill packets carry.
class SaleLines
{
public:
    SaleLines();
    SaleLines(const SaleLines &) = delete;
    SaleLines &operator=(const SaleLines &) = delete;

    TClientDataSet &ordinary() { return m_xfxx; }   // CDS_Xfxx
    TClientDataSet &timed() { return m_jssp; }      // Cds_Jssp
    const TClientDataSet &ordinary() const { return m_xfxx; }
    const TClientDataSet &timed() const { return m_jssp; }

    // Appends and posts; a text wider than its field throws DataSetError and adds nothing.
    static void Append(TClientDataSet &ds, const SaleLine &line);
    // The current row.
    static SaleLine At(TClientDataSet &ds);
    static double Sum(const TClientDataSet &ds, const QString &field);

    bool isEmpty() const { return m_xfxx.IsEmpty() && m_jssp.IsEmpty(); }
    // Quantity of goods G_id on the ordinary lines, the line at recNo (1-based) left out.
    double quantityOf(const QString &G_id, int exceptRecNo = 0) const;

    // Sum of zje over both lists, written with `precision` decimals (at most eight; a half
    // away from zero) and read back as an amount.
    Currency total(int precision) const;

private:
    TClientDataSet m_xfxx;
    TClientDataSet m_jssp;
};

// What the line editor starts from: the price the member pays on the line as a unit price
// and a rate on it, with the edits' decimals, so that OK with only the quantity changed
// keeps the line's price. A line whose rate does not make its member price (a level price
// of its own for the member's level) starts from that member price at rate 1.
struct LineEditFigures
{
    static constexpr int PriceDecimals = 2;
    static constexpr int RateDecimals = 2;
    static constexpr int QuantityDecimals = 3;
    double price = 0;
    double rate = 1;
    double quantity = 0;
};
LineEditFigures LineEditStart(const SaleLine &line);

// Checks of the line editor's OK, in order; the first failure's text and the field to
// focus.
struct LineEditCheck
{
    enum class Field { None, Price, Rate, Quantity };
    QString message;
    Field focus = Field::None;
    bool ok() const { return message.isEmpty(); }
};
LineEditCheck CheckLineEdit(double price, double rate, double quantity, const AmountLimits &limits);
// What a line of `quantity` at `memberPrice` is worth on the bill: the product to four
// decimals, a half to the even neighbour, as a new line and the server count it (so that a
// line of 3.325 shows and totals 3.33, not the 3.32 of the double 3.3249999...).
double LineAmount(double quantity, double memberPrice);
// The modified line: price, rate and quantity from the editor; Member_Price = rate x price
// (not rounded), zje = LineAmount(quantity, Member_Price); the goods' points (tsjf) follow
// the quantity and a special goods' money (tsje) the new zje; cost stays. Price and rate left as the editor started them keep the line's own price,
// rate and member price. The editor shows this zje as the line's total.
SaleLine ModifiedLine(SaleLine line, double price, double rate, double quantity);
