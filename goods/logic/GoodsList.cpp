/*
 * Builds the SQL text behind the goods list and its row actions, and the report layout and row
 * copy used to print it. The list query starts from an always-true condition, so each optional
 * filter is appended as an " and" clause. Codes and search text reach the statements through
 * QuotedStr, as quoted literals. The template's data cells read fields of a dataset named spxx, so
 * the rows given for printing must carry those field names.
 */
#include "goods/logic/GoodsList.h"

#include "core/logic/session/Gateway.h"
#include "goods/logic/GoodsFile.h"
#include "platform/dataset/ClientDataSet.h"

QString GoodsListQuery(const QString &text, const QString &category, bool showDisabled)
{
    // 0=0 lets each later filter begin with " and", whichever filters apply.
    QString sql = QStringLiteral("select * from Goods where 0=0");
    if (!text.trimmed().isEmpty()) {
        // The text is wrapped in % on both sides, so it matches anywhere in the column: "A01"
        // matches a code such as "XA012". A % or _ the user types acts as a LIKE wildcard.
        const QString like = QuotedStr(u'%' + text + u'%');
        sql += QStringLiteral(" and (G_id like %1 or G_Name like %1 or G_Shorthand like %1 or G_TM like %1)").arg(like);
    }
    if (!category.isEmpty() && category != GoodsText::AllSorts)
        sql += QStringLiteral(" and G_Sort=%1").arg(QuotedStr(category));
    // GoodsStateSql writes -1 for usable and 0 for disabled, so this test hides only state 0 and
    // treats any other value as usable.
    if (!showDisabled)
        sql += QStringLiteral(" and G_State<>0");
    return sql;
}

QString DeleteGoodsSql(const QString &G_id)
{
    return QStringLiteral("delete from Goods where G_id=%1").arg(QuotedStr(G_id));
}

QString GoodsStateSql(const QString &G_id, bool usable)
{
    return QStringLiteral("update Goods set G_State=%1 where G_id=%2")
        .arg(usable ? QStringLiteral("-1") : QStringLiteral("0"), QuotedStr(G_id));
}

namespace {

// Makes a one-line text cell 5 high, 0.5 below the band top; callers change y, h or fontSize
// afterwards where they need more.
ReportObject text(double x, double w, const QString &t, bool bold = false, ReportObject::HAlign align = ReportObject::HAlign::Left)
{
    ReportObject o;
    o.x = x;
    o.y = 0.5;
    o.w = w;
    o.h = 5;
    o.text = t;
    o.bold = bold;
    o.align = align;
    return o;
}

} // namespace

ReportTemplate GoodsListTemplate()
{
    ReportTemplate t;
    // A4 portrait with 10 mm margins leaves 190 across, the width the caption spans and the nine
    // columns add up to: 22+40+12+18+18+14+18+18+30 = 190.
    t.page.width = 210;
    t.page.height = 297;
    t.page.margins = QMarginsF(10, 10, 10, 10);
    ReportBand title;
    title.kind = ReportBand::Kind::ReportTitle;
    title.height = 20;
    ReportObject caption = text(0, 190, GoodsListText::Caption, true, ReportObject::HAlign::Center);
    caption.fontSize = 14;
    caption.h = 8;
    title.objects << caption;
    // The bracketed names are report variables replaced when the report runs; lb is the category
    // the caller supplies.
    ReportObject when = text(0, 95, QStringLiteral("打印时间：[DATE] [TIME]"));
    when.y = 12;
    ReportObject sort = text(100, 90, QStringLiteral("商品类别：[lb]"));
    sort.y = 12;
    title.objects << when << sort;

    const struct
    {
        const char *head, *field;
        double w;
        bool money;
    } columns[] = {
        {"商品编号", "G_id", 22, false}, {"商品名称", "G_Name", 40, false}, {"单位", "G_Unit", 12, false},
        {"进价", "P_Price", 18, true},   {"售价", "S_Price", 18, true},     {"折扣", "S_Rebate", 14, true},
        {"库存量", "S_Amount", 18, false}, {"成本价", "Cost_Price", 18, true}, {"备注", "G_Bz", 30, false},
    };
    ReportBand heads;
    heads.kind = ReportBand::Kind::PageHeader;
    heads.height = 6;
    ReportBand rows;
    rows.kind = ReportBand::Kind::MasterData;
    rows.height = 6;
    rows.dataset = QStringLiteral("spxx");
    // Each column's x is the running sum of the widths before it, so heading and data cell line
    // up; money columns, the discount among them, get the :0.00 format.
    double x = 0;
    for (const auto &c : columns) {
        heads.objects << text(x, c.w, QString::fromUtf8(c.head), true);
        const QString field = QStringLiteral("spxx.") + QLatin1String(c.field);
        rows.objects << text(x, c.w, c.money ? QStringLiteral("[%1:0.00]").arg(field) : QStringLiteral("[%1]").arg(field));
        x += c.w;
    }
    ReportBand summary;
    summary.kind = ReportBand::Kind::Summary;
    summary.height = 8;
    summary.objects << text(0, 60, QStringLiteral("记录数：[COUNT(spxx)]"));
    t.bands << title << heads << rows << summary;
    return t;
}

void GoodsPrintRows(TClientDataSet &from, TClientDataSet &to, bool showCosts)
{
    // The copy goes through a data packet, so zeroing below touches only the print rows.
    to.SetData(from.Data());
    if (showCosts)
        return;
    // A negative index means the rows lack that column; it is then skipped, and the other price is
    // still cleared.
    const int p = to.FieldIndex(QStringLiteral("P_Price")), c = to.FieldIndex(QStringLiteral("Cost_Price"));
    for (to.First(); !to.Eof(); to.Next()) {
        to.Edit();
        if (p >= 0)
            to.Fields(p).SetAsCurrency(Currency());
        if (c >= 0)
            to.Fields(c).SetAsCurrency(Currency());
        to.Post();
    }
}
