// Stock from and back to suppliers: Update_Good_Cgjh (a purchase) and Update_Good_Cgth (a
// return to the supplier). Each call carries every line of one window and runs in one
// transaction: all its movement rows, stock and cost changes and the operation-log row are
// written together, or nothing is.
//
// What the server decides, whatever a till sends:
// - Each line names stocked goods (Stock_State 0) that are usable, with a price of at least 0
//   (at most max_goods_price) and a quantity, rounded to thousandths, other than 0 (a
//   negative quantity corrects an earlier line).
// - One StockChange row per line: State 0 "商品进货" with the quantity in Amount_IN, or State 1
//   "商品退货" with it in Amount_OUT; Price and Member_Price the line's price (so every reader
//   values the line the same way), the server's time, the signed-on operator, the line's branch.
// - Stock changes only by a difference applied to the current row (MoveStock: S_Amount =
//   S_Amount ± q, rounded to four decimals), never by a figure the till read. Stock may go below zero only when MinusStock is on in the
//   server's settings and, for a return, in the till's call too.
// - The cost price is a moving weighted average: a purchase of q at price p on stock s at cost
//   c makes it (s*c + q*p) / (s + q); with no stock on hand (s <= 0) the cost becomes p. A
//   return, and a negative purchase line, take goods out at the cost they stand at, which
//   leaves the cost as it is. The purchase price P_Price is the goods file's and stays.
// - Amounts and quantities are Currency from the packet to the statement; none passes through
//   floating point here. A text wider than its column is refused with the field named.

#include "platform/dataset/ClientDataSet.h"
#include "platform/rpc/Values.h"
#include "platform/text/Currency.h"
#include "platform/text/Gbk.h"
#include "platform/text/TextFormat.h"
#include "server/methods/Methods.h"
#include "server/methods/Quantity.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

[[noreturn]] void refuse(const QString &text) { throw PlatformError(text); }

// Beyond this a line is a typing slip, and the products stay far from Currency's range; the
// price is bounded by max_goods_price.
const Currency MaxQuantity = Currency::fromInt(100000000);

constexpr int BranchWidth = 200;   // StockChange.C_Name
constexpr int UnitWidth = 50;      // StockChange.S_G_Unit

enum class Movement { Purchase = 0, Return = 1 };

struct Line
{
    int row;   // 1-based, for the refusals
    QString gId, branch;
    Currency price, amount;
};

// The lines packet: G_id, Price, Amount and C_Name are read; the names, zje and the stock as
// the till saw it are the till's own.
std::vector<Line> readLines(const QByteArray &packet, Currency maxPrice)
{
    TClientDataSet ds;
    try {
        ds.SetData(packet);
    } catch (const DataSetError &e) {
        refuse(QStringLiteral("商品明细不正确：%1").arg(e.message()));
    }
    auto column = [&](const char *name, std::initializer_list<FieldType> kinds, bool optional = false) {
        const int i = ds.FieldIndex(QLatin1String(name));
        if (i < 0) {
            if (optional)
                return -1;
            refuse(QStringLiteral("商品明细缺少字段“%1”").arg(QLatin1String(name)));
        }
        if (std::find(kinds.begin(), kinds.end(), ds.FieldDefAt(i).type) == kinds.end())
            refuse(QStringLiteral("商品明细字段“%1”的类型不正确").arg(QLatin1String(name)));
        return i;
    };
    const std::initializer_list<FieldType> texts{FieldType::String, FieldType::Memo};
    const std::initializer_list<FieldType> numbers{FieldType::Float, FieldType::Currency, FieldType::Integer,
                                                   FieldType::SmallInt};
    const int idCol = column("G_id", texts), priceCol = column("Price", numbers), amountCol = column("Amount", numbers);
    const int branchCol = column("C_Name", texts, true);

    auto number = [&](int col, int row, const char *what) {
        const TField f = ds.Fields(col);
        if (f.IsNull())
            refuse(QStringLiteral("第%1行的%2不正确").arg(row).arg(QString::fromUtf8(what)));
        if (f.DataType() == FieldType::Float && (!std::isfinite(f.AsFloat()) || std::fabs(f.AsFloat()) > 1e12))
            refuse(QStringLiteral("第%1行的%2不正确").arg(row).arg(QString::fromUtf8(what)));
        return f.AsCurrency();
    };

    std::vector<Line> lines;
    int row = 0;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        Line l;
        l.row = ++row;
        l.gId = ds.Fields(idCol).AsString().trimmed();
        l.branch = branchCol >= 0 ? ds.Fields(branchCol).AsString().trimmed() : QString();
        l.price = number(priceCol, row, "价格");
        // Rounded once, as every quantity the server counts (Quantity::rounded).
        l.amount = Quantity::rounded(number(amountCol, row, "数量"));
        if (l.gId.isEmpty())
            refuse(QStringLiteral("第%1行没有商品编号").arg(row));
        if (l.price < Currency())
            refuse(QStringLiteral("第%1行的价格不正确").arg(row));
        if (l.price > maxPrice)
            refuse(QStringLiteral("第%1行的价格不能大于%2").arg(row).arg(TextFormat::money2(maxPrice)));
        if (l.amount == Currency())
            refuse(QStringLiteral("第%1行：数量不能为0").arg(row));
        if (l.amount > MaxQuantity || l.amount < -MaxQuantity)
            refuse(QStringLiteral("第%1行的数量不正确").arg(row));
        if (Gbk::width(l.branch) > BranchWidth)
            refuse(QStringLiteral("第%1行的分店名称超过%2个字节（一个汉字占两个字节）").arg(row).arg(BranchWidth));
        lines.push_back(l);
    }
    if (lines.empty())
        refuse(QStringLiteral("请先选择商品后再保存！"));
    return lines;
}

// A stored number as Currency, read as its decimal text (four places) so that no double
// is involved on this side.
Currency stored(const QVariant &text)
{
    Currency c;
    if (!Currency::fromString(text.toString(), &c))
        refuse(QStringLiteral("商品的库存或成本价不正确：%1").arg(text.toString()));
    return c;
}

struct GoodsNow
{
    QString id, name, unit;
    Currency stock, cost;
};

GoodsNow goodsNow(Store &s, const Line &l)
{
    const QList<QVariantList> r = s.rows(
        QStringLiteral("SELECT G_id, G_Name, G_Unit, Stock_State, G_State, printf('%.4f', S_Amount), "
                       "printf('%.4f', Cost_Price) FROM Goods WHERE G_id = ?"),
        {l.gId});
    if (r.isEmpty())
        refuse(QStringLiteral("第%1行：商品编号“%2”不存在！").arg(l.row).arg(l.gId));
    const QVariantList &g = r.first();
    if (g[3].toInt() != 0)
        refuse(QStringLiteral("第%1行：商品“%2”不是库存商品").arg(l.row).arg(g[1].toString()));
    if (g[4].toInt() == 0)
        refuse(QStringLiteral("第%1行：商品“%2”已经禁用").arg(l.row).arg(g[1].toString()));
    GoodsNow now{g[0].toString(), g[1].toString(), g[2].toString(), stored(g[5]), stored(g[6])};
    if (Gbk::width(now.unit) > UnitWidth)
        now.unit.clear();
    return now;
}

// The moving average after q more units at price p.
Currency averagedCost(const GoodsNow &g, Currency q, Currency p)
{
    if (q <= Currency())
        return g.cost;
    if (g.stock <= Currency())
        return p;
    return (g.stock * g.cost + q * p) / (g.stock + q);
}

void saveMovements(ServerContext &ctx, const QByteArray &packet, Movement kind, bool tillAllowsMinus)
{
    if (ctx.operatorName.isEmpty())
        refuse(QStringLiteral("请先登录操作员！"));
    Store &s = ctx.store;
    const std::vector<Line> lines = readLines(packet, ctx.limits.amounts.goodsPrice);
    const bool purchase = kind == Movement::Purchase;
    const bool minusAllowed = s.scalar(QStringLiteral("SELECT MinusStock FROM Sys_Setup")).toInt() != 0
                              && (purchase || tillAllowsMinus);
    const QString stateText = purchase ? QStringLiteral("商品进货") : QStringLiteral("商品退货");
    const QString time = TextFormat::dateTimeText(QDateTime::currentDateTime());

    Currency totalAmount, totalValue;
    for (const Line &l : lines) {
        const GoodsNow g = goodsNow(s, l);
        const Currency change = purchase ? l.amount : -l.amount;
        Currency cost, value;
        try {
            cost = purchase ? averagedCost(g, l.amount, l.price) : g.cost;
            value = l.price * l.amount;
        } catch (const std::exception &) {
            refuse(QStringLiteral("第%1行：商品“%2”的金额超出范围").arg(l.row).arg(g.name));
        }
        // The stock moves by the difference on the current row; the limit is checked on it too.
        if (!MoveStock(s, g.id, change, minusAllowed))
            refuse(QStringLiteral("第%1行：商品“%2”的库存数量不足（库存%3，%4%5），不能保存！")
                       .arg(l.row)
                       .arg(g.name, g.stock.toString(), purchase ? QStringLiteral("进货") : QStringLiteral("退货"),
                            l.amount.toString()));
        s.exec(QStringLiteral("UPDATE Goods SET Cost_Price = ? WHERE G_id = ?"), {cost.toString(), g.id});
        s.exec(QStringLiteral("INSERT INTO StockChange (State, StateBz, Date_Time, G_id, Price, Rebate, Member_Price, "
                              "Amount_IN, Amount_OUT, U_Name, C_Name, S_G_Unit, Stock_Moved) "
                              "VALUES (?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?)"),
               {int(kind), stateText, time, g.id, l.price.toString(), l.price.toString(),
                purchase ? l.amount.toString() : QStringLiteral("0"), purchase ? QStringLiteral("0") : l.amount.toString(),
                ctx.operatorName, l.branch, g.unit, change.toString()});
        totalAmount += l.amount;
        totalValue += value;
    }
    LogWork(ctx, QStringLiteral("%1：%2行，数量%3，金额%4")
                     .arg(stateText)
                     .arg(lines.size())
                     .arg(totalAmount.toString(), TextFormat::money2(totalValue)));
}

} // namespace

void registerStockMethods(MethodTable &t)
{
    t.add<MethodList::Update_Good_Cgjh>(
        MethodWork::Change, MethodRight::anyOf({Rights::Goods::Purchase}),
        [](ServerContext &c, auto &p) -> QCborValue {
            return withResultStr(p, [&] { saveMovements(c, arg<"Good">(p), Movement::Purchase, false); });
        });
    t.add<MethodList::Update_Good_Cgth>(
        MethodWork::Change, MethodRight::anyOf({Rights::Goods::SupplierReturn}),
        [](ServerContext &c, auto &p) -> QCborValue {
            return withResultStr(p, [&] {
                saveMovements(c, arg<"Good">(p), Movement::Return, arg<"MinusStock">(p));
            });
        });
}
