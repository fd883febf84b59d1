// The goods file: Update_Good (one goods added or changed), Update_Good_Sort (the whole
// category list), AddGood_Unit (a unit name) and Update_Sptj (prices and the level prices
// of one goods). Each runs in one transaction with its operation-log row.
//
// What the server decides, whatever a till sends:
// - Amounts are read from the packets as Currency and written as their decimal text; no
//   price passes through floating point here. Every price (purchase, sale, special, timed,
//   opening cost, a level's item price) is at most max_goods_price.
// - A code, barcode, name, category, unit or remark wider than its column is refused with
//   the field named; nothing is cut. Codes are unique, and so are barcodes that are not empty.
// - The category and the unit of a goods are registered with it (a goods never names a
//   category the list lacks); a category that goods use cannot leave the list, but it may be
//   renamed, and its goods move with it.
// - A change never touches stock, cost or whether the goods is usable: only purchases, returns
//   and sales move stock and cost, and only the goods list switches a goods on or off.
// - The short code (G_Shorthand) is made here from the name.
// - Goods that have stock or any movement line cannot be deleted (see the schema's trigger):
//   the history keeps its goods, which can be disabled instead.

#include "platform/dataset/ClientDataSet.h"
#include "platform/rpc/Values.h"
#include "platform/text/Currency.h"
#include "platform/text/Gbk.h"
#include "platform/text/TextFormat.h"
#include "server/methods/MethodRights.h"
#include "server/methods/Methods.h"
#include "server/methods/Shorthand.h"

#include <QDate>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace {

// A refusal: rolls the transaction back, its text goes to Result_Str.
[[noreturn]] void refuse(const QString &text) { throw PlatformError(text); }

// Widths of the goods file's texts in bytes (GBK).
struct TextColumn
{
    const char *field;
    const char *caption;
    int width;
};
constexpr TextColumn GoodsId{"G_id", "商品编号", 50};
constexpr TextColumn GoodsSort{"G_Sort", "商品类别", 50};
constexpr TextColumn GoodsName{"G_Name", "商品名称", 200};
constexpr TextColumn GoodsUnit{"G_Unit", "单位", 50};
constexpr TextColumn GoodsRemark{"G_Bz", "备注", 200};
constexpr TextColumn GoodsBarcode{"G_TM", "商品条码", 50};
constexpr TextColumn LevelName{"C_R_Name", "会员等级", 50};

QString caption(const char *c) { return QString::fromUtf8(c); }

QString fitting(const QString &value, const TextColumn &c)
{
    if (Gbk::width(value) > c.width)
        refuse(QStringLiteral("%1超过%2个字节（一个汉字占两个字节），请重新输入！").arg(caption(c.caption)).arg(c.width));
    return value;
}

// The first row of a one-row packet, read by field name with the kinds checked.
class PacketRow
{
public:
    PacketRow(const QByteArray &packet, const QString &what) : m_what(what)
    {
        try {
            m_ds.SetData(packet);
        } catch (const DataSetError &e) {
            refuse(QStringLiteral("%1不正确：%2").arg(what, e.message()));
        }
        m_ds.First();
    }
    TClientDataSet &dataSet() { return m_ds; }
    bool has(const char *name) const { return m_ds.FieldIndex(QLatin1String(name)) >= 0; }

    QString text(const char *name)
    {
        return field(name, {FieldType::String, FieldType::Memo}).AsString();
    }
    QString text(const TextColumn &c) { return fitting(text(c.field).trimmed(), c); }
    Currency money(const char *name, const char *what, bool negativeAllowed = false)
    {
        const TField f = field(name, {FieldType::Currency, FieldType::Float, FieldType::Integer, FieldType::SmallInt});
        if (f.DataType() == FieldType::Float && !std::isfinite(f.AsFloat()))
            refuse(QStringLiteral("%1不正确").arg(caption(what)));
        if (f.DataType() == FieldType::Float && std::fabs(f.AsFloat()) > 1e12)
            refuse(QStringLiteral("%1不正确").arg(caption(what)));
        const Currency v = f.IsNull() ? Currency() : f.AsCurrency();
        if (!negativeAllowed && v < Currency())
            refuse(QStringLiteral("%1不能小于0").arg(caption(what)));
        return v;
    }
    qint64 integer(const char *name, const char *what, qint64 low, qint64 high, bool optional = false)
    {
        if (optional && !has(name))
            return 0;
        const TField f = field(name, {FieldType::Integer, FieldType::SmallInt});
        const qint64 v = f.IsNull() ? 0 : f.AsLargeInt();
        if (v < low || v > high)
            refuse(QStringLiteral("%1不正确").arg(caption(what)));
        return v;
    }
    bool flag(const char *name)
    {
        const TField f = field(name, {FieldType::Boolean, FieldType::Integer, FieldType::SmallInt});
        return !f.IsNull() && f.AsBoolean();
    }

    TField field(const char *name, std::initializer_list<FieldType> kinds)
    {
        const int i = m_ds.FieldIndex(QLatin1String(name));
        if (i < 0)
            refuse(QStringLiteral("%1缺少字段“%2”").arg(m_what, QLatin1String(name)));
        if (std::find(kinds.begin(), kinds.end(), m_ds.FieldDefAt(i).type) == kinds.end())
            refuse(QStringLiteral("%1字段“%2”的类型不正确").arg(m_what, QLatin1String(name)));
        return m_ds.Fields(i);
    }

private:
    TClientDataSet m_ds;
    QString m_what;
};

// A day as the goods keep it, "yyyy-mm-dd"; empty stays empty.
QString dayText(const QString &text, const char *what)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return t;
    if (t.size() != 10 || !QDate::fromString(t, QStringLiteral("yyyy-MM-dd")).isValid())
        refuse(QStringLiteral("%1“%2”不是日期").arg(caption(what), t));
    return t;
}

QVariant amount(Currency c) { return c.toString(); }

// A price of the goods file: at most max_goods_price, so that no goods stands at a price no
// sale could be made at (a slip like 999999999 for 9.99).
Currency bounded(const ServerContext &ctx, Currency price, const char *what)
{
    const Currency most = ctx.limits.amounts.goodsPrice;
    if (price > most)
        refuse(QStringLiteral("%1不能大于%2，请重新输入！").arg(caption(what), TextFormat::money2(most)));
    return price;
}

bool goodsExists(Store &s, const QString &id)
{
    return s.scalar(QStringLiteral("SELECT count(*) FROM Goods WHERE G_id = ?"), {id}).toInt() > 0;
}

// INSERT of a name into a one-column list unless it is there already (names compare
// without regard to case, as the lists' keys do).
void registerName(Store &s, const QString &table, const QString &column, const QString &name)
{
    if (name.isEmpty())
        return;
    s.exec(QStringLiteral("INSERT OR IGNORE INTO %1 (%2) VALUES (?)").arg(table, column), {name});
}

// --- Update_Good ---

void updateGood(ServerContext &ctx, const QByteArray &packet)
{
    Store &s = ctx.store;
    PacketRow row(packet, QStringLiteral("商品资料"));
    if (row.dataSet().RecordCount() != 1)
        refuse(QStringLiteral("商品资料应为一行"));

    const QString id = row.text(GoodsId);
    const QString sort = row.text(GoodsSort);
    const QString name = row.text(GoodsName);
    const QString unit = row.text(GoodsUnit);
    const QString remark = fitting(row.text("G_Bz"), GoodsRemark);
    const QString barcode = row.text(GoodsBarcode);
    if (id.isEmpty())
        refuse(QStringLiteral("商品编号不能为空，请重新输入！"));
    if (sort.isEmpty())
        refuse(QStringLiteral("商品类别不能为空，请重新输入！"));
    if (name.isEmpty())
        refuse(QStringLiteral("商品名称不能为空，请重新输入！"));
    const qint64 kind = row.integer("Stock_State", "商品种类", 0, 2);
    const qint64 zt = row.integer("zt", "保存方式", 0, 1);
    const bool adding = zt == 0;
    // Adding (the editor, or the import of the goods list) and changing are rights apart.
    adding ? requireRight(ctx, {Rights::Goods::Add, Rights::Goods::View}) : requireRight(ctx, {Rights::Goods::Change});

    const Currency purchase = bounded(ctx, row.money("P_Price", "进货价格"), "进货价格");
    Currency sale = row.money("S_Price", "销售价格");
    const Currency rebate = row.money("S_Rebate", "销售折扣");
    if (rebate > Currency::fromInt(1))
        refuse(QStringLiteral("销售折扣不正确！"));
    const bool special = row.flag("Price_State");
    Currency offer = row.money("Special_offer", "特价金额");
    if (special)
        bounded(ctx, offer, "特价金额");
    QString day1 = dayText(row.text("Date_Time1"), "执行时间");
    QString day2 = dayText(row.text("Date_Time2"), "执行时间");
    if (special && (day1.isEmpty() || day2.isEmpty()))
        refuse(QStringLiteral("请输入特价的执行时间！"));
    if (special && day1 > day2)
        refuse(QStringLiteral("执行时间的开始时间不能大于截止时间！"));
    if (!special) {
        offer = Currency();
        day1.clear();
        day2.clear();
    }
    const bool pointsGoods = row.flag("Special_Goods");
    const qint64 points = pointsGoods ? row.integer("G_Integral", "商品积分", 0, 1000000000) : 0;
    const bool exchange = row.flag("Exchange_State");
    const qint64 exchangePoints = exchange ? row.integer("E_Integral", "兑换积分", 0, 1000000000) : 0;
    const qint64 limitPeriod = row.integer("Xzzt", "限制购买周期", 0, 3, true);
    const qint64 limitCount = row.integer("Xzsl", "限制购买数量", 0, 1000000000, true);
    qint64 timingRule = row.integer("Jssp_Zt", "计时方式", 0, 3, true);
    Currency timedPrice;
    if (row.has("Jssp_Je"))
        timedPrice = row.money("Jssp_Je", "计时收费");
    if (kind == 2) {
        sale = bounded(ctx, timedPrice, "计时收费");   // the timed price is the sale price of timed goods
    } else {
        bounded(ctx, sale, "销售价格");
        timingRule = 0;
        timedPrice = Currency();
    }

    if (!barcode.isEmpty()
        && s.scalar(QStringLiteral("SELECT count(*) FROM Goods WHERE G_TM = ? AND G_id <> ?"), {barcode, id}).toInt() > 0)
        refuse(QStringLiteral("商品条码“%1”已经被其它商品使用！").arg(barcode));

    registerName(s, QStringLiteral("Goods_Sort"), QStringLiteral("G_Sort"), sort);
    registerName(s, QStringLiteral("Goods_Unit"), QStringLiteral("G_Unit"), unit);

    const QVariantList common{sort, name, Shorthand::of(name), unit, remark, barcode, kind, amount(purchase), amount(sale),
                              amount(rebate), special ? 1 : 0, amount(offer), day1, day2, pointsGoods ? 1 : 0, points,
                              exchange ? 1 : 0, exchangePoints, limitPeriod, limitCount, timingRule, amount(timedPrice)};
    const QString columns = QStringLiteral(
        "G_Sort, G_Name, G_Shorthand, G_Unit, G_Bz, G_TM, Stock_State, P_Price, S_Price, S_Rebate, Price_State, "
        "Special_offer, Date_Time1, Date_Time2, Special_Goods, G_Integral, Exchange_State, E_Integral, Xzzt, Xzsl, "
        "Jssp_Zt, Jssp_Je");
    if (adding) {
        if (goodsExists(s, id))
            refuse(QStringLiteral("商品编号“%1”已经存在，请重新输入！").arg(id));
        Currency stock = row.money("S_Amount", "库存数量");
        Currency cost = bounded(ctx, row.money("Cost_Price", "成本价"), "成本价");
        if (kind != 0)
            stock = cost = Currency();   // only stocked goods have stock
        QVariantList values{id};
        values << common << amount(stock) << amount(cost);
        QStringList marks(values.size(), QStringLiteral("?"));
        s.exec(QStringLiteral("INSERT INTO Goods (G_id, %1, S_Amount, Cost_Price, G_State) VALUES (%2, 1)")
                   .arg(columns, marks.join(QStringLiteral(", "))),
               values);
        LogWork(ctx, QStringLiteral("增加商品：%1 %2").arg(id, name));
        return;
    }
    if (!goodsExists(s, id))
        refuse(QStringLiteral("商品编号“%1”不存在！").arg(id));
    QStringList sets;
    for (const QString &c : columns.split(QStringLiteral(", ")))
        sets << c + QStringLiteral(" = ?");
    QVariantList values = common;
    values << id;
    s.exec(QStringLiteral("UPDATE Goods SET %1 WHERE G_id = ?").arg(sets.join(QStringLiteral(", "))), values);
    LogWork(ctx, QStringLiteral("修改商品：%1 %2").arg(id, name));
}

// --- Update_Good_Sort ---

// The list may carry, beside each name, the name the row had when the till read the list
// (Old_Sort; empty for a row added since). A row whose old name differs is a rename: the
// goods of the old name move to the new one in the same transaction. A category that is
// neither in the list nor renamed is deleted, which goods in use refuse. A list without
// Old_Sort (an older till) renames nothing.
void updateGoodSort(ServerContext &ctx, const QByteArray &packet)
{
    Store &s = ctx.store;
    PacketRow list(packet, QStringLiteral("商品类别"));
    TClientDataSet &ds = list.dataSet();
    struct Row
    {
        QString name, old;
    };
    std::vector<Row> rows;
    QSet<QString> seen, renamedFrom;
    if (ds.RecordCount() > 0) {
        const int col = list.field("G_Sort", {FieldType::String, FieldType::Memo}).Index();
        const int oldCol = list.has("Old_Sort") ? list.field("Old_Sort", {FieldType::String, FieldType::Memo}).Index() : -1;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            Row r{fitting(ds.Fields(col).AsString().trimmed(), GoodsSort),
                  oldCol >= 0 ? ds.Fields(oldCol).AsString().trimmed() : QString()};
            if (r.name.isEmpty())
                refuse(QStringLiteral("商品类别不能为空，请重新输入！"));
            if (seen.contains(r.name.toCaseFolded()))
                refuse(QStringLiteral("商品类别“%1”重复！").arg(r.name));
            seen.insert(r.name.toCaseFolded());
            if (!r.old.isEmpty()) {
                if (renamedFrom.contains(r.old.toCaseFolded()))
                    refuse(QStringLiteral("商品类别“%1”不能同时改为两个名称！").arg(r.old));
                renamedFrom.insert(r.old.toCaseFolded());
            }
            rows.push_back(r);
        }
    }
    // Every goods to move is read before any moves, so that names may change places.
    std::vector<std::pair<QString, QString>> moves;   // goods, new category
    QStringList renames;
    QSet<QString> current;
    for (const QVariantList &r : s.rows(QStringLiteral("SELECT G_Sort FROM Goods_Sort")))
        current.insert(r[0].toString().toCaseFolded());
    for (const Row &r : rows) {
        if (r.old.isEmpty() || r.old == r.name || !current.contains(r.old.toCaseFolded()))
            continue;   // kept, added, or gone since the till read the list (no goods can use it)
        for (const QVariantList &g : s.rows(QStringLiteral("SELECT G_id FROM Goods WHERE G_Sort = ?"), {r.old}))
            moves.emplace_back(g[0].toString(), r.name);
        renames << QStringLiteral("%1→%2").arg(r.old, r.name);
    }
    for (const QVariantList &r : s.rows(QStringLiteral("SELECT G_Sort FROM Goods_Sort"))) {
        const QString old = r[0].toString();
        if (seen.contains(old.toCaseFolded()) || renamedFrom.contains(old.toCaseFolded()))
            continue;
        if (s.scalar(QStringLiteral("SELECT count(*) FROM Goods WHERE G_Sort = ?"), {old}).toInt() > 0)
            refuse(QStringLiteral("商品类别“%1”已经有商品在使用，不能被删除！").arg(old));
    }
    // Moving goods to another category changes those goods.
    if (!moves.empty())
        requireRight(ctx, {Rights::Goods::Change});
    for (const auto &[id, sort] : moves)
        s.exec(QStringLiteral("UPDATE Goods SET G_Sort = ? WHERE G_id = ?"), {sort, id});
    // The list keeps the order it was sent in.
    s.exec(QStringLiteral("DELETE FROM Goods_Sort"));
    QStringList names;
    for (const Row &r : rows) {
        s.exec(QStringLiteral("INSERT INTO Goods_Sort (G_Sort) VALUES (?)"), {r.name});
        names << r.name;
    }
    QString log = QStringLiteral("修改商品类别：%1").arg(names.join(QStringLiteral("、")));
    if (!renames.isEmpty())
        log += QStringLiteral("（改名：%1）").arg(renames.join(QStringLiteral("、")));
    LogWork(ctx, log);
}

// --- Update_Sptj ---

// A level line's item discount or item price: a number, or "无" (none).
std::optional<Currency> levelFigure(const QString &text, const QString &level, const char *what)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t == QStringLiteral("无"))
        return std::nullopt;
    Currency v;
    if (!Currency::fromString(t, &v) || v < Currency())
        refuse(QStringLiteral("会员等级“%1”的%2不正确").arg(level, caption(what)));
    return v;
}

void updateSptj(ServerContext &ctx, const QByteArray &header, const QByteArray &levels)
{
    Store &s = ctx.store;
    PacketRow row(header, QStringLiteral("商品调价"));
    if (row.dataSet().RecordCount() != 1)
        refuse(QStringLiteral("商品调价资料应为一行"));
    const QString id = row.text(GoodsId);
    if (!goodsExists(s, id))
        refuse(QStringLiteral("商品编号“%1”不存在！").arg(id));
    const Currency purchase = bounded(ctx, row.money("P_Price", "进货价格"), "进货价格");
    const Currency sale = bounded(ctx, row.money("S_Price", "销售价格"), "销售价格");
    const Currency rebate = row.money("S_Rebate", "销售折扣");
    if (rebate > Currency::fromInt(1))
        refuse(QStringLiteral("销售折扣不正确！"));
    const bool special = row.flag("Price_State");
    const Currency offer = bounded(ctx, row.money("Special_offer", "特价金额"), "特价金额");
    const QString day1 = dayText(row.text("Date_Time1"), "执行时间");
    const QString day2 = dayText(row.text("Date_Time2"), "执行时间");
    if (special && (day1.isEmpty() || day2.isEmpty()))
        refuse(QStringLiteral("请输入特价的执行时间！"));
    if (special && day1 > day2)
        refuse(QStringLiteral("执行时间的开始时间不能大于截止时间！"));

    struct Level
    {
        QString name;
        int zt;
        Currency rate, price;
    };
    std::vector<Level> lines;
    if (!levels.isEmpty()) {
        PacketRow list(levels, QStringLiteral("会员单项价格"));
        TClientDataSet &ds = list.dataSet();
        if (ds.RecordCount() > 0) {
            const int nameCol = list.field("C_R_Name", {FieldType::String, FieldType::Memo}).Index();
            const int rateCol = list.field("DJ_Rebate", {FieldType::String, FieldType::Memo}).Index();
            const int priceCol = list.field("DJ_Price", {FieldType::String, FieldType::Memo}).Index();
            QSet<QString> seen;
            for (ds.First(); !ds.Eof(); ds.Next()) {
                Level l;
                l.name = fitting(ds.Fields(nameCol).AsString().trimmed(), LevelName);
                if (l.name.isEmpty() || seen.contains(l.name.toCaseFolded()))
                    refuse(QStringLiteral("会员等级“%1”不正确或重复").arg(l.name));
                seen.insert(l.name.toCaseFolded());
                if (s.scalar(QStringLiteral("SELECT count(*) FROM Rebate_Card WHERE C_R_Name = ?"), {l.name}).toInt() == 0)
                    refuse(QStringLiteral("会员等级“%1”不存在").arg(l.name));
                const auto r = levelFigure(ds.Fields(rateCol).AsString(), l.name, "单项折扣");
                const auto p = levelFigure(ds.Fields(priceCol).AsString(), l.name, "单项售价");
                if (r && p)
                    refuse(QStringLiteral("会员等级“%1”只能使用单项折扣或单项售价中的一种").arg(l.name));
                if (r && *r > Currency::fromInt(1))
                    refuse(QStringLiteral("会员等级“%1”的单项折扣不正确").arg(l.name));
                l.zt = r ? 0 : p ? 1 : 2;
                l.rate = r ? *r : Currency::fromInt(1);
                l.price = p ? *p : Currency();
                if (l.price > ctx.limits.amounts.goodsPrice)
                    refuse(QStringLiteral("会员等级“%1”的单项售价不能大于%2，请重新输入！")
                               .arg(l.name, TextFormat::money2(ctx.limits.amounts.goodsPrice)));
                lines.push_back(l);
            }
        }
    }

    s.exec(QStringLiteral("UPDATE Goods SET P_Price = ?, S_Price = ?, S_Rebate = ?, Price_State = ?, Special_offer = ?, "
                          "Date_Time1 = ?, Date_Time2 = ? WHERE G_id = ?"),
           {amount(purchase), amount(sale), amount(rebate), special ? 1 : 0, amount(offer), day1, day2, id});
    s.exec(QStringLiteral("DELETE FROM Grade_Rebate WHERE G_ID = ?"), {id});
    for (const Level &l : lines)
        s.exec(QStringLiteral("INSERT INTO Grade_Rebate (C_R_Name, G_ID, DJ_Rebate, DJ_Price, DJ_ZT) VALUES (?, ?, ?, ?, ?)"),
               {l.name, id, amount(l.rate), amount(l.price), l.zt});
    LogWork(ctx, QStringLiteral("商品调价：%1").arg(id));
}

} // namespace

void registerGoodsMethods(MethodTable &t)
{
    // The editor (its units and categories too), and from the goods list, which 查看商品信息
    // opens, the import and the price change, which test nothing more.
    t.add<MethodList::Update_Good>(
        MethodWork::Change, MethodRight::anyOf({Rights::Goods::Add, Rights::Goods::Change, Rights::Goods::View}),
        [](ServerContext &c, auto &p) -> QCborValue {
            return withResultStr(p, [&] { updateGood(c, arg<"Good">(p)); });
        });
    t.add<MethodList::Update_Good_Sort>(
        MethodWork::Change, MethodRight::anyOf({Rights::Goods::Add, Rights::Goods::Change}),
        [](ServerContext &c, auto &p) -> QCborValue {
            return withResultStr(p, [&] { updateGoodSort(c, arg<"Good_Sort">(p)); });
        });
    t.add<MethodList::Update_Sptj>(
        MethodWork::Change, MethodRight::anyOf({Rights::Goods::View}),
        [](ServerContext &c, auto &p) -> QCborValue {
            return withResultStr(p, [&] { updateSptj(c, arg<"Good">(p), arg<"Good_Mx">(p)); });
        });
    // No Result_Str: -1 for a name wider than the column; an empty name does nothing.
    t.add<MethodList::AddGood_Unit>(
        MethodWork::Change, MethodRight::anyOf({Rights::Goods::Add, Rights::Goods::Change}),
        [](ServerContext &c, auto &p) -> QCborValue {
            const QString unit = arg<"AUnit">(p).trimmed();
            if (Gbk::width(unit) > GoodsUnit.width)
                return -1;
            if (unit.isEmpty()
                || c.store.scalar(QStringLiteral("SELECT count(*) FROM Goods_Unit WHERE G_Unit = ?"), {unit}).toInt() > 0)
                return 0;
            c.store.exec(QStringLiteral("INSERT INTO Goods_Unit (G_Unit) VALUES (?)"), {unit});
            LogWork(c, QStringLiteral("增加商品单位：%1").arg(unit));
            return 0;
        });
}
