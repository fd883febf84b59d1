/*
 * Shared logic of the purchase and supplier-return windows and of the stock-change query. TextsOf
 * gives each window its captions and switches, and CandidateQuery and StockHistoryQuery feed its
 * lists. CreateStockLines builds the lines dataset that AppendStockLine, StockLineAt and
 * ChangeStockLine then work on, and SaveStockLines sends the whole dataset as one packet. The
 * stock-change part turns a StockChangeFilter, with states from TickedStates, into SQL. It also
 * lays out the landscape printout whose cells read the fields that query returns under
 * StockChangeDataSet. Dataset and server failures are shown through Msg and come back as false.
 */
#include "goods/logic/StockMoves.h"

#include "core/logic/session/Gateway.h"
#include "goods/logic/GoodsFile.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/msg/Msg.h"
#include "platform/text/TextFormat.h"

#include <QStringList>

// Only Purchase gets the purchase texts; any other value gets the return texts. The purchase
// window has no search hint and no stock column but offers the new-goods button; the return window
// is the reverse.
StockWindowTexts TextsOf(StockWindow w)
{
    if (w == StockWindow::Purchase)
        return {QStringLiteral("Fjh"), QStringLiteral("商品进货"), QStringLiteral("添加进货"), QString(),
                QStringLiteral("进货价格："), QStringLiteral("进货数量："), false, true};
    return {QStringLiteral("Fth"), QStringLiteral("商品退货"), QStringLiteral("添加退货"),
            QStringLiteral("可以输入商品编号、名称或简码查询"), QStringLiteral("退货价格："), QStringLiteral("退货数量："), true, false};
}

QString CandidateQuery(const QString &text, const QString &category)
{
    QString sql = QStringLiteral("select * from Goods where G_State=1 and Stock_State=0");
    if (!category.isEmpty() && category != GoodsText::AllSorts)
        sql += QStringLiteral(" and G_Sort=%1").arg(QuotedStr(category));
    if (!text.trimmed().isEmpty()) {
        const QString like = QuotedStr(u'%' + text + u'%');
        // Unlike the goods list, the barcode column is not searched here.
        sql += QStringLiteral(" and (G_id like %1 or G_Name like %1 or G_Shorthand like %1)").arg(like);
    }
    return sql;
}

QString StockHistoryQuery(const QString &G_id)
{
    // A line holds its quantity in one of the two columns and 0 in the other. Purchases and
    // returns are read by their kind and merged in time order, so a goods with years of sales
    // is not read line by line to find them.
    const auto part = [&](int state) {
        // one pass of arg: a code holding "%2" stays as it is
        return QStringLiteral("select id,StateBz,Date_Time,Price,Amount_IN+Amount_OUT as Amount,"
                              "(Amount_IN+Amount_OUT)*Price as zje,Member_Price from StockChange "
                              "where G_id=%1 and State=%2")
            .arg(QuotedStr(G_id), QString::number(state));
    };
    // The trailing order by sorts the combined result, and id breaks ties between lines with the
    // same time, so the order is fixed.
    return part(0) + QStringLiteral(" union all ") + part(1) + QStringLiteral(" order by Date_Time desc,id desc");
}

QString CheckStockLine(const StockLine &l)
{
    // Only a zero quantity is refused; negative quantities and any price, zero included, pass.
    return l.Amount == Currency() ? StockText::ZeroAmount : QString();
}

void CreateStockLines(TClientDataSet &lines)
{
    // Closing and clearing first lets the same dataset be rebuilt without leftover field
    // definitions.
    lines.Close();
    lines.ClearFieldDefs();
    const struct
    {
        const char *name;
        FieldType type;
        int size;
    } fields[] = {
        {"G_id", FieldType::String, 50},     {"G_name", FieldType::String, 200},  {"Price", FieldType::Currency, 0},
        {"Amount", FieldType::Currency, 0},  {"zje", FieldType::Currency, 0},     {"C_Name", FieldType::String, 200},
        {"U_Name", FieldType::String, 50},   {"G_Unit", FieldType::String, 50},   {"S_Amount", FieldType::Currency, 0},
    };
    // Size 0 is passed for the Currency fields, which take no width.
    for (const auto &f : fields)
        lines.AddFieldDef(QLatin1String(f.name), f.type, f.size);
    lines.CreateDataSet();
}

bool AppendStockLine(TClientDataSet &lines, const StockLine &l, const QString &czy, const QString &chain)
{
    // A failed append or field write cancels the pending row, so the dataset is not left
    // half-filled.
    try {
        lines.Append();
        lines.FieldByName(QStringLiteral("G_id")).SetAsString(l.G_id);
        lines.FieldByName(QStringLiteral("G_name")).SetAsString(l.G_name);
        lines.FieldByName(QStringLiteral("Price")).SetAsCurrency(l.Price);
        lines.FieldByName(QStringLiteral("Amount")).SetAsCurrency(l.Amount);
        // zje is price times quantity, e.g. 12.50 x 4 = 50.00; ChangeStockLine recomputes it the
        // same way so the two stay in step.
        lines.FieldByName(QStringLiteral("zje")).SetAsCurrency(l.Price * l.Amount);
        // The branch goes in C_Name and the operator in U_Name: the same values on every line a
        // window appends.
        lines.FieldByName(QStringLiteral("C_Name")).SetAsString(chain);
        lines.FieldByName(QStringLiteral("U_Name")).SetAsString(czy);
        lines.FieldByName(QStringLiteral("G_Unit")).SetAsString(l.G_Unit);
        lines.FieldByName(QStringLiteral("S_Amount")).SetAsCurrency(l.S_Amount);
        lines.Post();
    } catch (const PlatformError &e) {
        lines.Cancel();
        Msg::ShowMessage(GatewayText::LocalPrefix + e.message());
        return false;
    }
    return true;
}

// Reads the current record, so the caller positions the dataset first. The brace order follows
// StockLine: G_id, G_name, G_Unit, Price, Amount, S_Amount.
StockLine StockLineAt(TClientDataSet &lines)
{
    auto text = [&](const char *f) { return lines.FieldByName(QLatin1String(f)).AsString(); };
    auto money = [&](const char *f) { return lines.FieldByName(QLatin1String(f)).AsCurrency(); };
    return {text("G_id"), text("G_name"), text("G_Unit"), money("Price"), money("Amount"), money("S_Amount")};
}

void ChangeStockLine(TClientDataSet &lines, Currency price, Currency amount)
{
    // Works on the current record and keeps zje equal to price times quantity.
    lines.Edit();
    lines.FieldByName(QStringLiteral("Price")).SetAsCurrency(price);
    lines.FieldByName(QStringLiteral("Amount")).SetAsCurrency(amount);
    lines.FieldByName(QStringLiteral("zje")).SetAsCurrency(price * amount);
    lines.Post();
}

bool SaveStockLines(StockWindow w, const TClientDataSet &lines, bool minusStock)
{
    // Every line goes in one packet, wherever the dataset is positioned.
    const QByteArray packet = lines.Data();
    if (w == StockWindow::Purchase)
        return TypedCall(ResultRule::ResultStr,
                         [&](TServerMethods1Client &s, QString &r) { return s.Update_Good_Cgjh(r, packet); });
    // minusStock reaches only the return call; a purchase ignores it.
    return TypedCall(ResultRule::ResultStr,
                     [&](TServerMethods1Client &s, QString &r) { return s.Update_Good_Cgth(r, packet, minusStock); });
}

QString StockChangeQuery(const StockChangeFilter &f)
{
    // Purchases and returns to suppliers are valued with their price: Member_Price is the
    // price a member paid, which only sales and sales returns have. The days are a range on
    // Date_Time itself ("yyyy-mm-dd hh:mm:ss" sorts as text), which its index serves.
    const QString price = QStringLiteral("(case when State=0 or State=1 then Price else Member_Price end)");
    // %1 is used twice: the chosen price appears as Member_Price and also values zje. The first
    // two arg values are dates, and the third is a day after the filter's end, so the whole last
    // day is read: from day D to day E gives Date_Time >= D and < E+1.
    QString sql = QStringLiteral("select StockChange.id,StateBz,Date_Time,StockChange.G_id,G_Name,G_Sort,G_Unit,"
                                 "%1 as Member_Price,Amount_IN,Amount_OUT,Rebate,U_Name,Bz,M_id,"
                                 "(Amount_OUT+Amount_IN)*%1 as zje from StockChange,Goods "
                                 "where StockChange.G_id=Goods.G_id and Date_Time>=%2 and Date_Time<%3")
                      .arg(price, QuotedStr(TextFormat::dateText(f.from)), QuotedStr(TextFormat::dateText(f.to.addDays(1))));
    if (!f.text.trimmed().isEmpty()) {
        const QString like = QuotedStr(u'%' + f.text + u'%');
        sql += QStringLiteral(" and (StockChange.G_id like %1 or G_Name like %1 or G_Shorthand like %1)").arg(like);
    }
    if (!f.category.isEmpty() && f.category != GoodsText::AllSorts)
        sql += QStringLiteral(" and G_Sort=%1").arg(QuotedStr(f.category));
    // State codes come from QString::number and go in unquoted.
    if (!f.states.isEmpty()) {
        QStringList codes;
        for (int s : f.states)
            codes << QString::number(s);
        sql += QStringLiteral(" and State in (%1)").arg(codes.join(u','));
    }
    return sql;
}

// ticks[0] is "所有类型", and box n from 1 to 4 maps to state n-1, so ticking boxes 2 and 4 gives {1,
// 3}. Boxes past index 4 are ignored, and nothing ticked gives an empty list.
QList<int> TickedStates(const QList<bool> &ticks)
{
    if (ticks.isEmpty() || ticks.first())
        return {};
    QList<int> codes;
    for (int n = 1; n < ticks.size() && n <= 4; ++n) {
        if (ticks[n])
            codes << n - 1;
    }
    return codes;
}

namespace {

// Unlike the goods-list helper, y is a parameter, because the title band places objects on two
// rows.
ReportObject text(double x, double y, double w, const QString &t, bool bold = false,
                  ReportObject::HAlign align = ReportObject::HAlign::Left)
{
    ReportObject o;
    o.x = x;
    o.y = y;
    o.w = w;
    o.h = 5;
    o.text = t;
    o.bold = bold;
    o.align = align;
    return o;
}

ReportBand band(ReportBand::Kind kind, double height, const QList<ReportObject> &objects, const QString &dataset = {})
{
    ReportBand b;
    b.kind = kind;
    b.height = height;
    b.objects = objects;
    b.dataset = dataset;
    return b;
}

} // namespace

ReportTemplate StockChangeTemplate()
{
    ReportTemplate t;
    t.page.width = 297;   // landscape A4: ten columns
    t.page.height = 210;
    t.page.margins = QMarginsF(10, 10, 10, 10);
    const auto right = ReportObject::HAlign::Right;
    const struct
    {
        const char *head, *field;
        double w;
        bool number;
    } columns[] = {
        {"日期", "Date_Time", 36, false},    {"变动说明", "StateBz", 22, false},  {"商品编号", "G_id", 26, false},
        {"商品名称", "G_Name", 50, false},   {"单位", "G_Unit", 14, false},       {"单价", "Member_Price:0.00", 20, true},
        {"入库数量", "Amount_IN", 22, true}, {"出库数量", "Amount_OUT", 22, true}, {"折扣率", "Rebate:0.00", 18, true},
        {"总金额", "zje:0.00", 24, true},
    };
    QList<ReportObject> heads, cells;
    // While the columns are laid out, the x of the three summed columns is kept so the summary
    // totals sit under them; zje is matched by prefix because its field text carries the :0.00
    // format.
    double x = 0, inX = 0, outX = 0, zjeX = 0;
    for (const auto &c : columns) {
        const QString field = QString::fromLatin1(c.field);
        heads << text(x, 0.5, c.w, QString::fromUtf8(c.head), true);
        // A field text may carry a format, e.g. "Member_Price:0.00" becomes
        // [CDS_Change.Member_Price:0.00]. Number columns are right-aligned.
        cells << text(x, 0.5, c.w, QStringLiteral("[%1.%2]").arg(StockChangeDataSet, field), false,
                      c.number ? right : ReportObject::HAlign::Left);
        if (field == QLatin1String("Amount_IN"))
            inX = x;
        else if (field == QLatin1String("Amount_OUT"))
            outX = x;
        else if (field.startsWith(QLatin1String("zje")))
            zjeX = x;
        x += c.w;
    }
    // The caption spans the summed column width, 36+22+26+50+14+20+22+22+18+24 = 254, within the
    // 277 the margins leave.
    ReportObject caption = text(0, 0, x, StockText::ChangeTitle, true, ReportObject::HAlign::Center);
    caption.fontSize = 14;
    caption.h = 8;
    const QString ds = StockChangeDataSet;
    // The title's second row sits at y 10, under the 8-high caption. RQ1, RQ2 and LB are variables
    // the caller sets. The summary's totals reuse the widths of the columns they sit under.
    t.bands = {
        band(ReportBand::Kind::ReportTitle, 22,
             {caption, text(0, 10, 90, QStringLiteral("查询日期：[RQ1]至[RQ2]")), text(90, 10, 80, QStringLiteral("商品类别：[LB]")),
              text(170, 10, 100, QStringLiteral("打印时间：[DATE] [TIME]"))}),
        band(ReportBand::Kind::PageHeader, 6, heads),
        band(ReportBand::Kind::MasterData, 6, cells, ds),
        band(ReportBand::Kind::Summary, 8,
             {text(0, 1, 60, StockText::RowCount + QStringLiteral("[COUNT(%1)]").arg(ds)),
              text(inX, 1, 22, QStringLiteral("[SUM(%1.Amount_IN)]").arg(ds), false, right),
              text(outX, 1, 22, QStringLiteral("[SUM(%1.Amount_OUT)]").arg(ds), false, right),
              text(zjeX, 1, 24, QStringLiteral("[SUM(%1.zje):0.00]").arg(ds), false, right)}),
    };
    return t;
}
